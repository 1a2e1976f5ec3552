// Anchors the kuvplatform library.
namespace kuv_detail { int kuvplatform_anchor = 0; }
