// Anchors the kuv5 library so that it links before any unit of the package exists.
namespace kuv_detail { int kuv5_anchor = 0; }
