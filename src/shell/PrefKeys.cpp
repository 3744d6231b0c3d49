// The app's four preference keys with their types: the store keeps these and nothing else, so
// a damaged or planted file cannot make it carry anything further.
#include "platform/core/Prefs.h"

namespace zivrel {
namespace {

[[maybe_unused]] const bool kDeclared = [] {
    zv::Prefs::DeclareKeys({{"CurrentLanguage", zv::PrefType::String},
                            {"isLanguage", zv::PrefType::Int},
                            {"Volume", zv::PrefType::Float},
                            {"IsSubtitleOn", zv::PrefType::Int}});
    return true;
}();

}  // namespace
}  // namespace zivrel
