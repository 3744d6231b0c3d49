// Anchor so the app library is never empty; the app's components register themselves
// next to their classes.
namespace zivrel {
int AppComponentsAnchor() { return 0; }
}  // namespace zivrel
