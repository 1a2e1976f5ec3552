/*
 * Mirrors the OLE clipboard onto the CLIPBOARD selection of an X11 display, in both directions.
 * One TDesktopBridge, kept in a function-local static, owns a hidden window. When the process
 * places data, the bridge takes the selection at a server timestamp and answers SelectionRequest
 * events by rendering the data object's formats; data larger than one piece goes out in INCR steps
 * as each requestor deletes the property. When another program owns the selection,
 * OtherProgramsData reads its TARGETS and builds a data object whose producers call Convert.
 * Convert issues ConvertSelection into one of eight rotating properties and pumps events until the
 * answer arrives. XFIXES owner changes bump generation_, and every running or later read checks
 * that counter so data from a newer owner is refused.
 */
#include "ole/desktop_clipboard.h"

#include <poll.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "ole/clipboard.h"
#include "ole/clipboard_mirror.h"
#include "ole/data_object.h"
#include "ole/desktop_formats.h"
#include "ole/desktop_replies.h"
#include "ole/ole_errors.h"
#include "win/winuser.h"

namespace {

using Clock = std::chrono::steady_clock;

// The largest property ReadProperty accepts from another program in one reply.
constexpr size_t kMaxTransfer = kDesktopMaxTransfer;
// OurFormats stops enumerating after this many formats, which bounds the TARGETS list and each
// Render.
constexpr size_t kMaxTargets = kDesktopMaxTargets;
// How many property names transfers take turns with, so that a late answer to an abandoned
// request is never taken for the answer to the next.
constexpr int kTransferProperties = 8;

// XCB allocates replies and events with malloc, so the smart pointer frees them with free.
struct TFree {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using TReply = std::unique_ptr<T, TFree>;

// A transfer of ours to another program in INCR steps: each time it deletes the property,
// the next piece goes there; an empty piece ends it.
struct TIncrSend {
  xcb_window_t requestor = 0;
  xcb_atom_t property = 0;
  // The target atom; every piece is written with it as the property type.
  xcb_atom_t type = 0;
  std::string data;
  // Bytes already written; when it reaches data.size() the next piece is empty and ends the
  // transfer.
  size_t offset = 0;
  // When the last piece went out; ExpireSends drops sends idle longer than four times the timeout.
  Clock::time_point last;
};

// Owns the display connection and both directions of the mirror; it is registered through
// SetClipboardMirror, and its overrides are the calls the clipboard makes on it.
class TDesktopBridge final : public TClipboardMirror {
 public:
  ~TDesktopBridge() override;
  // Connects, finds the screen, requires XFIXES, creates the hidden window, interns the atoms and
  // picks the piece size; false with error set otherwise.
  bool Open(const char* display);

  void Refresh() override;
  void Placed(IDataObject* data) override;
  // Gives nil with S_OK when nobody owns the selection or the process itself does.
  HRESULT OtherProgramsData(IDataObject** data) override;

  // Handles everything that arrived (the message loop calls this).
  void Serve();
  // True when an event already read from the connection waits to be handled: writing to the
  // display reads what arrives meanwhile, and the descriptor then shows nothing more, so the
  // message loop asks this before it waits.
  bool Pending();
  // Set once the connection has failed; Serve, Drain, Placed and Convert then return at once.
  bool Broken() const { return broken_; }
  bool Owned() const { return owned_; }
  // The targets of the data object OtherProgramsData gave last.
  const std::vector<std::string>& OtherTargetNames() const { return otherTargets_; }
  // The socket of the connection, which the message loop polls for readability.
  int Descriptor() const { return fd_; }
  // Converts the selection to Target; Generation names the clipboard contents the caller
  // means, so that data of a later owner is never taken for it.
  HRESULT Convert(xcb_atom_t target, uint64_t generation, std::string& bytes, xcb_atom_t& type, uint8_t& format);
  // names[i] is the name of atoms[i]; atoms the server cannot name are dropped from both lists.
  bool OtherTargets(std::vector<std::string>& names, std::vector<xcb_atom_t>& atoms);

  // Milliseconds allowed for each wait; INCR sends of ours are dropped after four times this
  // without progress.
  DWORD timeout = 5000;
  std::string error;

 private:
  // Interns Name once and caches it; a failure gives XCB_NONE and is not cached, so the next call
  // asks again.
  xcb_atom_t Atom(const char* name);
  void Drain();
  // The next event read already (Pending's first), or nil.
  xcb_generic_event_t* NextQueued();
  // The next event, read from the connection when none waits; nil when nothing arrived.
  xcb_generic_event_t* NextEvent();
  void Handle(xcb_generic_event_t* e);
  void HandleRequest(const xcb_selection_request_event_t& r);
  void HandlePropertyNotify(const xcb_property_notify_event_t& p);
  void HandleOwnerChange(xcb_window_t owner, xcb_timestamp_t when);
  void Lost();
  bool StoreTarget(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t target);
  bool StoreMultiple(xcb_window_t requestor, xcb_atom_t property);
  std::vector<FORMATETC> OurFormats();
  bool Render(xcb_atom_t target, std::string& bytes);
  void Watch(xcb_window_t requestor, bool on);
  bool ReadProperty(xcb_window_t w, xcb_atom_t property, xcb_atom_t& type, uint8_t& format, std::string& bytes);
  // Pumps events, answering other programs meanwhile, until Done is true, the deadline passes or
  // the connection fails.
  bool WaitFor(const std::function<bool()>& done, Clock::time_point deadline);
  bool ServerTime(xcb_timestamp_t& time);
  void ExpireSends();
  Clock::time_point Deadline() const { return Clock::now() + std::chrono::milliseconds(timeout); }
  std::string TimeoutText() const;

  xcb_connection_t* c_ = nullptr;
  xcb_window_t window_ = 0;
  int fd_ = -1;
  // XFIXES numbers its events from this code, so its selection notify is fixesEvent_ +
  // XCB_XFIXES_SELECTION_NOTIFY.
  uint8_t fixesEvent_ = 0;
  // The largest piece written in one property change; larger renderings go out by INCR.
  size_t chunk_ = 0;
  bool broken_ = false;
  xcb_generic_event_t* held_ = nullptr;  // taken from the queue by Pending, not handled yet
  // Depth of event handling; while above zero, Refresh does not start Serve again from inside a
  // handler.
  int handling_ = 0;
  std::map<std::string, xcb_atom_t> atoms_;
  xcb_atom_t clipboard_ = 0, targets_ = 0, timestamp_ = 0, multiple_ = 0, incr_ = 0, atomPair_ = 0,
             timeProbe_ = 0;
  // Convert cycles through these properties, one per request.
  xcb_atom_t transfer_[kTransferProperties] = {};
  int nextTransfer_ = 0;

  // What the process offers.
  ComPtr<IDataObject> ours_;
  // True while the process holds the selection, as checked with GetSelectionOwner after taking it.
  bool owned_ = false;
  // While the process places new data, a loss of the old ownership that arrives meanwhile
  // must not empty the clipboard that now holds the new data.
  bool placing_ = false;
  // The server time the selection was taken at; clears, requests and owner changes stamped before
  // it are ignored, and TIMESTAMP answers with it.
  xcb_timestamp_t ownedSince_ = 0;
  // Running INCR sends, found by requestor and property when a delete event arrives.
  std::vector<TIncrSend> sends_;

  // What other programs offer: moves on whenever the selection gets a new owner or contents.
  uint64_t generation_ = 1;
  // The cached data object over another program's targets, valid only while otherGeneration_
  // equals generation_.
  ComPtr<IDataObject> other_;
  std::vector<std::string> otherTargets_;
  uint64_t otherGeneration_ = 0;

  // The answer being waited for.
  struct TWait {
    // A Convert is waiting; a second Convert is refused until it ends, because there is one TWait.
    bool active = false;
    xcb_atom_t property = 0;
    bool notified = false;
    // The property the owner named in its SelectionNotify; XCB_NONE means it refused the target.
    xcb_atom_t answered = 0;
    // A new value appeared on the awaited property; INCR reads wait for this once per piece.
    bool newValue = false;
  } wait_;
  // Set by the PropertyNotify of the time probe, which carries the server time in time_.
  bool gotTime_ = false;
  xcb_timestamp_t time_ = 0;
};

// The bridge of the process; the producers of OtherProgramsData's object look it up on each call,
// so after a disconnect they fail with OLE_E_NOTRUNNING instead of using a destroyed bridge.
std::unique_ptr<TDesktopBridge>& Bridge() {
  static std::unique_ptr<TDesktopBridge> bridge;
  return bridge;
}

// Survives disconnects; each new bridge starts with this value.
DWORD& Timeout() {
  static DWORD ms = 5000;
  return ms;
}

// Holds errors when there is no bridge, including those of a bridge discarded after Open failed.
std::string& LastError() {
  static std::string text;
  return text;
}

// Empty when the server has no name for Atom; Render treats that as a refusal.
std::string AtomName(xcb_connection_t* c, xcb_atom_t atom) {
  TReply<xcb_get_atom_name_reply_t> r(xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr));
  if (!r) return {};
  return std::string(xcb_get_atom_name_name(r.get()), xcb_get_atom_name_name_length(r.get()));
}

// The held event is freed first because it was read even when the connection has since failed.
TDesktopBridge::~TDesktopBridge() {
  std::free(held_);
  if (!c_) return;
  if (!broken_) {
    // Gives the selection up at ownedSince_ rather than CurrentTime.
    if (owned_) xcb_set_selection_owner(c_, XCB_NONE, clipboard_, ownedSince_);
    for (const TIncrSend& s : sends_) Watch(s.requestor, false);
    xcb_destroy_window(c_, window_);
    xcb_flush(c_);
  }
  xcb_disconnect(c_);
}

bool TDesktopBridge::Open(const char* display) {
  // An empty Display counts as unset, as in the header.
  const char* name = display && *display ? display : std::getenv("DISPLAY");
  if (!name || !*name) {
    error = "no display (DISPLAY is not set)";
    return false;
  }
  int screenNumber = 0;
  // xcb_connect writes the screen number named in the display string, and 0 when none is named.
  c_ = xcb_connect(name, &screenNumber);
  if (xcb_connection_has_error(c_)) {
    error = std::string("cannot open display \"") + name + "\"";
    broken_ = true;
    return false;
  }
  const xcb_setup_t* setup = xcb_get_setup(c_);
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
  // Steps to that screen; rem runs out when the display has fewer screens.
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) {
    error = std::string("display \"") + name + "\" has no screen " + std::to_string(screenNumber);
    return false;
  }
  const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(c_, &xcb_xfixes_id);
  if (!fixes || !fixes->present) {
    error = std::string("display \"") + name + "\" lacks the XFIXES extension";
    return false;
  }
  // XFIXES requires this version handshake before its other requests are used.
  TReply<xcb_xfixes_query_version_reply_t> version(
      xcb_xfixes_query_version_reply(c_, xcb_xfixes_query_version(c_, 5, 0), nullptr));
  if (!version) {
    error = std::string("display \"") + name + "\" did not answer the XFIXES version query";
    return false;
  }
  fixesEvent_ = fixes->first_event;

  // A 1x1 input-only window owns the selection and receives the transfers; its PROPERTY_CHANGE
  // mask brings the time probe and INCR pieces.
  window_ = xcb_generate_id(c_);
  uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, it.data->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, it.data->root_visual, XCB_CW_EVENT_MASK, &mask);
  clipboard_ = Atom("CLIPBOARD");
  targets_ = Atom("TARGETS");
  timestamp_ = Atom("TIMESTAMP");
  multiple_ = Atom("MULTIPLE");
  incr_ = Atom("INCR");
  atomPair_ = Atom("ATOM_PAIR");
  // The property whose empty appends give ServerTime its timestamp.
  timeProbe_ = Atom("KUVAMO_TIME");
  for (int i = 0; i < kTransferProperties; ++i)
    transfer_[i] = Atom(("KUVAMO_SELECTION_" + std::to_string(i)).c_str());
  // Owner changes, the owner window's destruction and its client closing all arrive as the same
  // XFIXES event.
  xcb_xfixes_select_selection_input(c_, window_, clipboard_,
                                    XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                        XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                        XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
  // Pieces well below the largest request, as other programs expect them.
  size_t maxRequest = static_cast<size_t>(xcb_get_maximum_request_length(c_)) * 4;
  // The maximum request length is in 4-byte units: 65535 units give 262140 bytes, less 1024 is
  // 261116, below 262144, so chunk_ = 261116; a larger limit gives 262144.
  chunk_ = std::min<size_t>(256 * 1024, maxRequest > 1024 ? maxRequest - 1024 : 1024);
  xcb_flush(c_);
  fd_ = xcb_get_file_descriptor(c_);
  if (xcb_connection_has_error(c_)) {
    error = std::string("the connection to display \"") + name + "\" failed";
    broken_ = true;
    return false;
  }
  // Handles the events the round trips above left queued.
  Drain();
  return true;
}

xcb_atom_t TDesktopBridge::Atom(const char* name) {
  auto it = atoms_.find(name);
  if (it != atoms_.end()) return it->second;
  TReply<xcb_intern_atom_reply_t> r(
      xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
  xcb_atom_t atom = r ? r->atom : XCB_NONE;
  if (atom) atoms_[name] = atom;
  return atom;
}

// Handles the events that round trips left in the connection's queue.
void TDesktopBridge::Drain() {
  if (broken_) return;
  // Uses only events already read, never reading the socket, so Drain cannot block and may run
  // after any round trip.
  while (xcb_generic_event_t* e = NextQueued()) {
    Handle(e);
    std::free(e);
  }
}

xcb_generic_event_t* TDesktopBridge::NextQueued() {
  // The held event comes first so events are handled in the order they arrived.
  return held_ ? std::exchange(held_, nullptr) : xcb_poll_for_queued_event(c_);
}

xcb_generic_event_t* TDesktopBridge::NextEvent() {
  // Unlike NextQueued, this also reads what the socket has, without blocking.
  return held_ ? std::exchange(held_, nullptr) : xcb_poll_for_event(c_);
}

bool TDesktopBridge::Pending() {
  // The event is kept in held_ rather than handled, so the loop's next Serve handles it in order.
  if (!broken_ && !held_) held_ = xcb_poll_for_queued_event(c_);
  return held_ != nullptr;
}

void TDesktopBridge::Serve() {
  if (broken_) return;
  ++handling_;
  for (;;) {
    xcb_generic_event_t* e = NextEvent();
    if (!e) break;
    Handle(e);
    std::free(e);
  }
  --handling_;
  // Expired sends are checked once per round of handling.
  ExpireSends();
  if (xcb_connection_has_error(c_)) {
    broken_ = true;
    error = "the connection to the display was lost";
    // The loop stops polling the dead socket, and an owned selection is reported lost since nobody
    // can request it any more.
    RemoveLoopDescriptor(fd_);
    if (owned_) Lost();
    return;
  }
  // Sends the answers and property changes the handlers queued.
  xcb_flush(c_);
}

void TDesktopBridge::Refresh() {
  // Inside the handling of a request the clipboard is asked from the bridge itself.
  if (handling_ == 0) Serve();
}

void TDesktopBridge::Handle(xcb_generic_event_t* e) {
  // The high bit marks events delivered by SendEvent, such as a SelectionNotify; masking it
  // handles them like the server's own.
  uint8_t type = e->response_type & 0x7F;
  ++handling_;
  switch (type) {
    case 0:  // an error: a request about a window that has gone; the waits time out
      break;
    case XCB_SELECTION_REQUEST:
      HandleRequest(*reinterpret_cast<xcb_selection_request_event_t*>(e));
      break;
    case XCB_SELECTION_CLEAR: {
      auto* clear = reinterpret_cast<xcb_selection_clear_event_t*>(e);
      // A clear stamped before ownedSince_ belongs to an earlier ownership and must not drop the
      // current one.
      if (clear->selection == clipboard_ && owned_ && clear->time >= ownedSince_) Lost();
      break;
    }
    case XCB_SELECTION_NOTIFY: {
      auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(e);
      // A notify naming another transfer property is a late answer to an abandoned request and is
      // ignored; XCB_NONE is a refusal of the awaited one.
      if (wait_.active && n->requestor == window_ && n->selection == clipboard_ &&
          (n->property == wait_.property || n->property == XCB_NONE)) {
        wait_.notified = true;
        wait_.answered = n->property;
      }
      break;
    }
    case XCB_PROPERTY_NOTIFY:
      HandlePropertyNotify(*reinterpret_cast<xcb_property_notify_event_t*>(e));
      break;
    default:
      // XFIXES event codes are not fixed; they start at the first_event the server gave.
      if (type == fixesEvent_ + XCB_XFIXES_SELECTION_NOTIFY) {
        auto* n = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(e);
        if (n->selection == clipboard_) HandleOwnerChange(n->owner, n->selection_timestamp);
      }
      break;
  }
  --handling_;
}

void TDesktopBridge::HandleOwnerChange(xcb_window_t owner, xcb_timestamp_t when) {
  if (owner == window_) return;
  // A change from before the process took the selection says nothing about it now.
  if (owned_ && when < ownedSince_) return;
  // The new generation voids the cached object and makes a running Convert stop with "changed".
  ++generation_;
  other_ = nullptr;
  if (owned_) Lost();
  else if (!placing_) ClipboardTakenByOtherProgram();
}

void TDesktopBridge::Lost() {
  owned_ = false;
  if (placing_) return;
  // The old object is released only after ClipboardTakenByOtherProgram returns, so it stays alive
  // while the clipboard is told.
  ComPtr<IDataObject> old = std::move(ours_);
  ClipboardTakenByOtherProgram();
  old = nullptr;
}

void TDesktopBridge::HandlePropertyNotify(const xcb_property_notify_event_t& p) {
  if (p.window == window_) {
    if (p.atom == timeProbe_) {
      gotTime_ = true;
      time_ = p.time;
    } else if (wait_.active && p.atom == wait_.property && p.state == XCB_PROPERTY_NEW_VALUE) {
      wait_.newValue = true;
    }
    return;
  }
  // The requestor deleting the property is its request for the next piece.
  if (p.state != XCB_PROPERTY_DELETE) return;
  auto it = std::find_if(sends_.begin(), sends_.end(), [&](const TIncrSend& s) {
    return s.requestor == p.window && s.property == p.atom;
  });
  if (it == sends_.end()) return;
  // For 600000 bytes with chunk_ 261116 the pieces are 261116, 261116 and 77768, then 0, which
  // ends the send.
  size_t n = std::min(chunk_, it->data.size() - it->offset);
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, it->requestor, it->property, it->type, 8,
                      static_cast<uint32_t>(n), it->data.data() + it->offset);
  it->offset += n;
  it->last = Clock::now();
  if (n == 0) {
    xcb_window_t requestor = it->requestor;
    // Erased before Watch so Watch sees no send left for this requestor, unless another runs to
    // the same window.
    sends_.erase(it);
    Watch(requestor, false);
  }
  xcb_flush(c_);
}

// Property changes of a requestor's window reach the process while a transfer to it runs.
void TDesktopBridge::Watch(xcb_window_t requestor, bool on) {
  // Events stay on while another send to the same window is still running.
  if (!on && std::any_of(sends_.begin(), sends_.end(), [&](const TIncrSend& s) { return s.requestor == requestor; }))
    return;
  uint32_t mask = on ? XCB_EVENT_MASK_PROPERTY_CHANGE : 0;
  // An event mask set by this client on another program's window applies to this client only.
  xcb_change_window_attributes(c_, requestor, XCB_CW_EVENT_MASK, &mask);
}

void TDesktopBridge::ExpireSends() {
  // With the default 5000 ms, a send is dropped after 20 seconds without a delete from its
  // requestor.
  auto limit = std::chrono::milliseconds(timeout) * 4;
  auto now = Clock::now();
  std::vector<xcb_window_t> gone;
  for (auto it = sends_.begin(); it != sends_.end();) {
    if (now - it->last > limit) {
      gone.push_back(it->requestor);
      it = sends_.erase(it);
    } else {
      ++it;
    }
  }
  // Watch runs after all erasing so it sees only the sends that remain.
  for (xcb_window_t w : gone) Watch(w, false);
}

void TDesktopBridge::HandleRequest(const xcb_selection_request_event_t& r) {
  // Old requestors name no property: the target is the property then.
  xcb_atom_t property = r.property == XCB_NONE ? r.target : r.property;
  // A request stamped before the current ownership is refused; CurrentTime is accepted.
  bool ours = r.selection == clipboard_ && owned_ && r.owner == window_ &&
              (r.time == XCB_CURRENT_TIME || r.time >= ownedSince_);
  bool stored = false;
  if (ours) {
    // Any exception from rendering or from the data object becomes a refusal rather than leaving
    // the event loop.
    try {
      stored = r.target == multiple_ ? r.property != XCB_NONE && StoreMultiple(r.requestor, property)
                                     : StoreTarget(r.requestor, property, r.target);
    } catch (...) {
      stored = false;
    }
  }
  // xcb_send_event takes a 32-byte event; the notify is copied into a zeroed buffer of that size.
  char event[32] = {};
  xcb_selection_notify_event_t n{};
  n.response_type = XCB_SELECTION_NOTIFY;
  n.time = r.time;
  n.requestor = r.requestor;
  n.selection = r.selection;
  n.target = r.target;
  // XCB_NONE tells the requestor the target was refused.
  n.property = stored ? property : XCB_NONE;
  std::memcpy(event, &n, sizeof n);
  // With an empty event mask the event goes to the client that created the requestor window.
  xcb_send_event(c_, 0, r.requestor, XCB_EVENT_MASK_NO_EVENT, event);
  xcb_flush(c_);
}

std::vector<FORMATETC> TDesktopBridge::OurFormats() {
  std::vector<FORMATETC> out;
  if (!ours_) return out;
  ComPtr<IEnumFORMATETC> e;
  if (FAILED(ours_->EnumFormatEtc(DATADIR_GET, e.Put())) || !e) return out;
  FORMATETC f;
  ULONG fetched = 0;
  // Enumeration order is kept; Render picks among formats in this order.
  while (out.size() < kMaxTargets && e->Next(1, &f, &fetched) == S_OK && fetched == 1) {
    f.ptd = nullptr;
    out.push_back(f);
  }
  return out;
}

bool TDesktopBridge::StoreTarget(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t target) {
  if (target == targets_) {
    // TARGETS, TIMESTAMP and MULTIPLE are always offered; each format adds the names of
    // ole/desktop_formats.h once, without duplicates.
    std::vector<xcb_atom_t> list = {targets_, timestamp_, multiple_};
    for (const FORMATETC& f : OurFormats())
      for (const std::string& name : DesktopTargetsFor(f.cfFormat)) {
        xcb_atom_t a = Atom(name.c_str());
        if (a && std::find(list.begin(), list.end(), a) == list.end()) list.push_back(a);
      }
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(list.size()), list.data());
    return true;
  }
  if (target == timestamp_) {
    // TIMESTAMP answers with the server time the selection was taken at, as one 32-bit integer.
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_INTEGER, 32, 1, &ownedSince_);
    return true;
  }
  std::string bytes;
  if (!Render(target, bytes)) return false;
  // Data of more than one piece goes out by INCR.
  if (bytes.size() > chunk_) {
    // INCR: the property says how much follows; the pieces go out as the requestor deletes it.
    Watch(requestor, true);
    // The INCR property holds a single 32-bit size, so larger sizes are capped at 0xFFFFFFFF.
    uint32_t size = static_cast<uint32_t>(std::min<size_t>(bytes.size(), 0xFFFFFFFFu));
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, requestor, property, incr_, 32, 1, &size);
    // Nothing is sent yet: the first piece goes out when the requestor deletes the INCR property.
    sends_.push_back(TIncrSend{requestor, property, target, std::move(bytes), 0, Clock::now()});
    return true;
  }
  // Data within one piece is written at once, typed with the target atom.
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, requestor, property, target, 8,
                      static_cast<uint32_t>(bytes.size()), bytes.data());
  return true;
}

// MULTIPLE: the property holds pairs of target and property; each is converted, and a pair
// that fails gets None as its property.
bool TDesktopBridge::StoreMultiple(xcb_window_t requestor, xcb_atom_t property) {
  xcb_atom_t type = 0;
  uint8_t format = 0;
  std::string bytes;
  std::vector<xcb_atom_t> pairs;
  // Fails when the pair list cannot be read, and then the whole MULTIPLE request is refused.
  if (!ReadProperty(requestor, property, type, format, bytes) || !ReadAtomPairs(format, bytes, pairs)) return false;
  for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
    // A nested MULTIPLE and a pair without a property are refused; the other pairs are converted.
    bool ok = pairs[i] != multiple_ && pairs[i + 1] != XCB_NONE && StoreTarget(requestor, pairs[i + 1], pairs[i]);
    if (!ok) pairs[i + 1] = XCB_NONE;
  }
  // The pairs go back with the property's own type, or ATOM_PAIR when it had none.
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, requestor, property, type ? type : atomPair_, 32,
                      static_cast<uint32_t>(pairs.size()), pairs.data());
  return true;
}

// Target's bytes rendered from the data object's best format for it.
bool TDesktopBridge::Render(xcb_atom_t target, std::string& bytes) {
  // Formats are matched by target name, since DesktopTargetsFor gives names.
  std::string name = AtomName(c_, target);
  if (name.empty()) return false;
  const FORMATETC* best = nullptr;
  std::vector<FORMATETC> formats = OurFormats();
  for (const FORMATETC& f : formats) {
    std::vector<std::string> names = DesktopTargetsFor(f.cfFormat);
    if (std::find(names.begin(), names.end(), name) == names.end()) continue;
    // Unicode text is the better source of text: it lost nothing to a code page.
    if (!best || (f.cfFormat == CF_UNICODETEXT && best->cfFormat != CF_UNICODETEXT)) best = &f;
  }
  if (!best || !ours_) return false;
  FORMATETC asked = *best;
  // Only memory, stream and storage media are asked for; a format with none of them is refused.
  asked.tymed &= TYMED_HGLOBAL | TYMED_ISTREAM | TYMED_ISTORAGE;
  if (!asked.tymed) return false;
  ComPtr<IDataObject> data = ours_;
  STGMEDIUM medium;
  if (FAILED(data->GetData(&asked, &medium))) return false;
  std::string raw;
  if (FAILED(ReadMediumBytes(medium, raw))) return false;
  // Converts with the chosen format's bytes into the byte form of the target name.
  return ConvertToTarget(best->cfFormat, name, raw, bytes);
}

bool TDesktopBridge::ReadProperty(xcb_window_t w, xcb_atom_t property, xcb_atom_t& type, uint8_t& format,
                                  std::string& bytes) {
  // Length 0 returns no data, but bytes_after gives the full size of the property.
  TReply<xcb_get_property_reply_t> probe(
      xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr));
  if (!probe) {
    error = "the property of the transfer could not be read";
    return false;
  }
  type = probe->type;
  format = probe->format;
  if (probe->bytes_after > kMaxTransfer) {
    error = "the other program sent " + std::to_string(probe->bytes_after) + " bytes at once, more than " +
            std::to_string(kMaxTransfer);
    return false;
  }
  // Rounds the size up to 32-bit units: 10 bytes ask for 3 units.
  uint32_t longs = (probe->bytes_after + 3) / 4;
  TReply<xcb_get_property_reply_t> r(
      xcb_get_property_reply(c_, xcb_get_property(c_, 1, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, longs), nullptr));
  if (!r) {
    error = "the property of the transfer could not be read";
    return false;
  }
  type = r->type;
  format = r->format;
  int length = xcb_get_property_value_length(r.get());
  // PropertyReplyProblem judges type, format, leftover bytes and length; non-empty means the reply
  // cannot be used.
  if (std::string problem = PropertyReplyProblem(type, format, r->bytes_after, length); !problem.empty()) {
    error = problem;
    return false;
  }
  bytes.assign(static_cast<const char*>(xcb_get_property_value(r.get())), static_cast<size_t>(length));
  return true;
}

bool TDesktopBridge::WaitFor(const std::function<bool()>& done, Clock::time_point deadline) {
  for (;;) {
    // Events already queued by earlier round trips may have satisfied Done, so they are handled
    // before any poll.
    Drain();
    if (done()) return true;
    if (xcb_connection_has_error(c_)) {
      broken_ = true;
      error = "the connection to the display was lost";
      return false;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    xcb_flush(c_);
    pollfd p{fd_, POLLIN, 0};
    // Each poll waits at most 60 seconds so the count fits an int; with 5000 ms left it waits
    // 5000.
    poll(&p, 1, static_cast<int>(std::min<long long>(left, 60000)));
    // Events read while waiting include other programs' requests, which are answered here too;
    // handling_ keeps Refresh from starting Serve inside them.
    ++handling_;
    for (;;) {
      xcb_generic_event_t* e = NextEvent();
      if (!e) break;
      Handle(e);
      std::free(e);
    }
    --handling_;
    if (done()) return true;
  }
}

// A server timestamp, from the change event of an empty append to a property of our window
// (selections are taken at a real time, not at CurrentTime).
bool TDesktopBridge::ServerTime(xcb_timestamp_t& time) {
  gotTime_ = false;
  // An empty append changes nothing, but the server still sends a PropertyNotify carrying its
  // current time.
  xcb_change_property(c_, XCB_PROP_MODE_APPEND, window_, timeProbe_, XCB_ATOM_STRING, 8, 0, nullptr);
  if (!WaitFor([this] { return gotTime_; }, Deadline())) return false;
  time = time_;
  return true;
}

void TDesktopBridge::Placed(IDataObject* data) {
  if (broken_) return;
  placing_ = true;
  // Events that arrive while the time is asked for still concern the old data.
  xcb_timestamp_t now = XCB_CURRENT_TIME;
  // Without a server time the selection is taken at CurrentTime.
  if (!ServerTime(now)) now = XCB_CURRENT_TIME;
  placing_ = false;
  ours_ = data;
  other_ = nullptr;
  if (!data) {
    // The selection is given up only when the process holds it; another program's ownership is
    // left alone.
    if (owned_) xcb_set_selection_owner(c_, XCB_NONE, clipboard_, now);
    owned_ = false;
    xcb_flush(c_);
    return;
  }
  xcb_set_selection_owner(c_, window_, clipboard_, now);
  // SetSelectionOwner gives no reply and can be ignored by the server, so ownership is confirmed
  // by asking.
  TReply<xcb_get_selection_owner_reply_t> r(
      xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, clipboard_), nullptr));
  owned_ = r && r->owner == window_;
  if (owned_) ownedSince_ = now;
  else error = "another program kept the clipboard";
  // Handles events that arrived during the round trips, now with owned_ and ours_ current.
  Drain();
}

bool TDesktopBridge::OtherTargets(std::vector<std::string>& names, std::vector<xcb_atom_t>& atoms) {
  names.clear();
  atoms.clear();
  std::string bytes;
  xcb_atom_t type = 0;
  uint8_t format = 0;
  // The current generation is passed, so an owner change during the wait fails the read.
  HRESULT hr = Convert(targets_, generation_, bytes, type, format);
  if (FAILED(hr)) return false;
  std::vector<xcb_atom_t> listed;
  if (!ReadTargetList(type, format, bytes, targets_, listed)) {
    error = "the program that owns the clipboard answered TARGETS with something else than a list of targets";
    return false;
  }
  std::vector<xcb_get_atom_name_cookie_t> cookies;
  // All name requests are sent before the first reply is read, one round trip in all instead of
  // one per atom.
  for (xcb_atom_t a : listed) cookies.push_back(xcb_get_atom_name(c_, a));
  for (size_t i = 0; i < cookies.size(); ++i) {
    // An atom the server does not know gives an error, not a name: it is left out.
    xcb_generic_error_t* err = nullptr;
    TReply<xcb_get_atom_name_reply_t> r(xcb_get_atom_name_reply(c_, cookies[i], &err));
    // The error is freed whether or not one came.
    std::free(err);
    if (!r) continue;
    names.emplace_back(xcb_get_atom_name_name(r.get()), xcb_get_atom_name_name_length(r.get()));
    atoms.push_back(listed[i]);
  }
  Drain();
  return true;
}

HRESULT TDesktopBridge::OtherProgramsData(IDataObject** data) {
  *data = nullptr;
  if (broken_) {
    error = "the connection to the display was lost";
    return CLIPBRD_E_CANT_OPEN;
  }
  TReply<xcb_get_selection_owner_reply_t> r(
      xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, clipboard_), nullptr));
  // The round trip may have queued events, such as requests, which are handled now.
  Drain();
  if (!r) {
    error = "the display did not say who owns the clipboard";
    return CLIPBRD_E_CANT_OPEN;
  }
  if (r->owner == XCB_NONE || r->owner == window_) return S_OK;
  // The cached object is reused only for the same contents of the selection.
  if (other_ && otherGeneration_ == generation_) {
    *data = other_.get();
    (*data)->AddRef();
    return S_OK;
  }
  // The producers keep this generation, so after the owner changes their GetData fails in Convert
  // with CLIPBRD_E_BAD_DATA.
  const uint64_t generation = generation_;
  std::vector<std::string> names;
  std::vector<xcb_atom_t> atoms;
  if (!OtherTargets(names, atoms)) return CLIPBRD_E_CANT_OPEN;
  // Each clipboard format once, from the best target offered for it.
  struct TSource {
    CLIPFORMAT format;
    std::string target;
    xcb_atom_t atom;
  };
  std::vector<TSource> sources;
  // BestTargets gives one entry per clipboard format; Target is an index into names and atoms.
  for (const TDesktopSource& best : BestTargets(names))
    sources.push_back(TSource{best.Format, names[best.Target], atoms[best.Target]});
  ComPtr<TStandardDataObject> object(new TStandardDataObject);
  for (const TSource& s : sources) {
    object->AddProducer(MakeFormatEtc(s.format, TYMED_HGLOBAL | TYMED_ISTREAM),
                        [s, generation](const FORMATETC&, std::string& bytes) -> HRESULT {
                          TDesktopBridge* b = Bridge().get();
                          if (!b) {
                            LastError() = "the desktop clipboard is not connected";
                            return OLE_E_NOTRUNNING;
                          }
                          std::string raw;
                          xcb_atom_t type = 0;
                          uint8_t format = 0;
                          HRESULT hr = b->Convert(s.atom, generation, raw, type, format);
                          if (FAILED(hr)) return hr;
                          // Only 8-bit data is converted; other formats count as unreadable.
                          if (format != 8 || !ConvertFromTarget(s.target, s.format, raw, bytes)) {
                            b->error = "the program that owns the clipboard sent " + s.target +
                                       " in a form that cannot be read";
                            return CLIPBRD_E_BAD_DATA;
                          }
                          return S_OK;
                        });
  }
  // OtherTargets pumps events while it waits, so the owner may have changed before the object was
  // finished.
  if (generation != generation_) {
    error = "the clipboard changed while its formats were read";
    return CLIPBRD_E_CANT_OPEN;
  }
  other_ = object.get();
  otherTargets_ = names;
  otherGeneration_ = generation;
  *data = other_.get();
  (*data)->AddRef();
  return S_OK;
}

std::string TDesktopBridge::TimeoutText() const {
  return "the program that owns the clipboard did not answer within " + std::to_string(timeout) + " ms";
}

HRESULT TDesktopBridge::Convert(xcb_atom_t target, uint64_t generation, std::string& bytes, xcb_atom_t& type,
                                uint8_t& format) {
  bytes.clear();
  if (broken_) {
    error = "the connection to the display was lost";
    return CLIPBRD_E_CANT_OPEN;
  }
  // One transfer at a time: a GetData called re-entrantly during a wait is refused.
  if (wait_.active) {
    error = "a transfer from the clipboard is already running";
    return CLIPBRD_E_CANT_OPEN;
  }
  if (generation != generation_) {
    error = "the clipboard has changed since its formats were listed";
    return CLIPBRD_E_BAD_DATA;
  }
  // Eight properties rotate: the ninth Convert reuses transfer_[0], by when a late answer to the
  // first has had seven requests' time to arrive.
  xcb_atom_t property = transfer_[nextTransfer_];
  nextTransfer_ = (nextTransfer_ + 1) % kTransferProperties;
  // The property is cleared before the request, so what is read afterwards was written by the
  // answer.
  xcb_delete_property(c_, window_, property);
  xcb_convert_selection(c_, window_, clipboard_, target, property, XCB_CURRENT_TIME);
  wait_ = TWait{};
  wait_.active = true;
  wait_.property = property;
  // Clears active on each return below.
  struct TEnd {
    TWait& w;
    ~TEnd() { w.active = false; }
  } end{wait_};
  auto changed = [&] { return generation != generation_; };
  if (!WaitFor([&] { return wait_.notified || changed(); }, Deadline())) {
    if (!broken_) error = TimeoutText();
    return CLIPBRD_E_CANT_OPEN;
  }
  if (changed()) {
    error = "the clipboard changed during the transfer";
    return CLIPBRD_E_BAD_DATA;
  }
  if (wait_.answered == XCB_NONE) {
    error = "the program that owns the clipboard refused the format";
    return DV_E_FORMATETC;
  }
  wait_.newValue = false;
  // The read deletes the property; for INCR that deletion asks for the first piece.
  if (!ReadProperty(window_, property, type, format, bytes)) return CLIPBRD_E_BAD_DATA;
  if (type != incr_) {
    Drain();
    return S_OK;
  }
  // INCR: the property held a lower bound of the size; deleting it (done by the read) asks for
  // the first piece, and each piece is deleted to ask for the next, until an empty one.
  bytes.clear();
  xcb_flush(c_);
  // TIncrReceive collects the pieces and decides from each one's type, format and size whether to
  // go on, stop or fail.
  TIncrReceive received;
  for (;;) {
    if (!WaitFor([&] { return wait_.newValue || changed(); }, Deadline())) {
      if (!broken_) error = TimeoutText() + " (in the middle of a transfer in pieces)";
      return CLIPBRD_E_CANT_OPEN;
    }
    if (changed()) {
      error = "the clipboard changed during the transfer";
      return CLIPBRD_E_BAD_DATA;
    }
    wait_.newValue = false;
    std::string piece;
    uint8_t pieceFormat = 0;
    if (!ReadProperty(window_, property, type, pieceFormat, piece)) return CLIPBRD_E_BAD_DATA;
    const TIncrReceive::TStep step = received.Add(type, pieceFormat, piece);
    if (step == TIncrReceive::isDone) break;
    if (step == TIncrReceive::isFailed) {
      error = received.Error();
      xcb_delete_property(c_, window_, property);
      return CLIPBRD_E_BAD_DATA;
    }
    xcb_flush(c_);
  }
  // The result of INCR is the collected pieces in their common format.
  bytes = std::move(received.Bytes());
  format = received.Format();
  Drain();
  return S_OK;
}

}  // namespace

bool ConnectDesktopClipboard(const char* display, std::string* error) {
  // A live bridge is kept; a broken one is discarded and a new connection made.
  if (Bridge() && !Bridge()->Broken()) return true;
  DisconnectDesktopClipboard();
  auto bridge = std::make_unique<TDesktopBridge>();
  bridge->timeout = Timeout();
  if (!bridge->Open(display)) {
    LastError() = bridge->error;
    if (error) *error = bridge->error;
    return false;
  }
  ComPtr<IDataObject> current;
  // The clipboard's contents are read before the bridge becomes the mirror, then offered to the
  // desktop through Placed once it is live.
  OleGetClipboard(current.Put());
  Bridge() = std::move(bridge);
  TDesktopBridge* b = Bridge().get();
  SetClipboardMirror(b);
  // The loop calls Serve when the socket is readable, and asks Pending before it waits, since
  // events already read leave the socket quiet.
  AddLoopDescriptor(
      b->Descriptor(), [] { if (Bridge()) Bridge()->Serve(); },
      [] { return Bridge() && Bridge()->Pending(); });
  if (current) b->Placed(current.get());
  return true;
}

void DisconnectDesktopClipboard() {
  if (!Bridge()) return;
  // The descriptor is removed and the mirror detached before the bridge is destroyed, so neither
  // calls into it afterwards.
  RemoveLoopDescriptor(Bridge()->Descriptor());
  SetClipboardMirror(nullptr);
  Bridge().reset();
}

bool DesktopClipboardConnected() { return Bridge() && !Bridge()->Broken(); }

bool DesktopClipboardOwned() {
  if (!Bridge()) return false;
  // Refresh handles events already arrived first, so a loss of ownership is seen.
  Bridge()->Refresh();
  return Bridge()->Owned();
}

void SetDesktopClipboardTimeout(DWORD ms) {
  Timeout() = ms;
  // The value is also kept for bridges connected later.
  if (Bridge()) Bridge()->timeout = ms;
}

std::string DesktopClipboardError() {
  // The bridge's own error comes first; LastError covers the times there is no bridge.
  if (Bridge() && !Bridge()->error.empty()) return Bridge()->error;
  return LastError();
}

bool DesktopClipboardTargets(std::vector<std::string>& targets) {
  targets.clear();
  if (!Bridge()) {
    LastError() = "the desktop clipboard is not connected";
    return false;
  }
  TDesktopBridge* b = Bridge().get();
  b->Refresh();
  // While the process owns the clipboard there are no other targets, and the list stays empty.
  if (b->Owned()) return true;
  ComPtr<IDataObject> other;
  if (FAILED(b->OtherProgramsData(other.Put()))) return false;
  // A nil object means nobody owns the selection, so the list stays empty.
  if (other) targets = b->OtherTargetNames();
  return true;
}
