#pragma once
// One Euro filter: a low-pass whose cut-off rises with speed, so a still card stops
// shaking while a moving one is followed without visible lag.
#include <cmath>

namespace zv {

class OneEuroFilter {
  public:
    OneEuroFilter(double minCutoffHz = 1.0, double beta = 0.02, double derivativeCutoffHz = 1.0)
        : minCutoff_(minCutoffHz), beta_(beta), dCutoff_(derivativeCutoffHz) {}

    void Reset() { primed_ = false; }
    bool Primed() const { return primed_; }

    double Filter(double value, double dtSeconds) {
        if (!primed_ || dtSeconds <= 0) {
            primed_ = true;
            x_ = value;
            dx_ = 0;
            return x_;
        }
        const double dx = (value - x_) / dtSeconds;
        dx_ += Alpha(dCutoff_, dtSeconds) * (dx - dx_);
        const double cutoff = minCutoff_ + beta_ * std::abs(dx_);
        x_ += Alpha(cutoff, dtSeconds) * (value - x_);
        return x_;
    }

  private:
    static double Alpha(double cutoffHz, double dt) {
        const double tau = 1.0 / (2.0 * 3.14159265358979 * cutoffHz);
        return 1.0 / (1.0 + tau / dt);
    }
    double minCutoff_, beta_, dCutoff_;
    bool primed_ = false;
    double x_ = 0, dx_ = 0;
};

}  // namespace zv
