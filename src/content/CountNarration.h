#pragma once
// A count narration, as the pack tool lays it out and count mode plays it: object i of n appears
// at i * (L - kCountClosingSeconds) / n seconds of a clip of length L, and the closing phrase
// fills the last kCountClosingSeconds.
namespace zivrel {

inline constexpr double kCountClosingSeconds = 2.0;

}  // namespace zivrel
