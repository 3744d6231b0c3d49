#pragma once
// The size of the screen (window or offscreen surface) in pixels. Set by the window backend.
namespace zv {

class Screen {
  public:
    static int Width() { return State().width; }
    static int Height() { return State().height; }
    static float Aspect() {
        return State().height > 0 ? float(State().width) / float(State().height) : 1.0f;
    }
    static void SetSize(int width, int height) {
        State().width = width > 0 ? width : 1;
        State().height = height > 0 ? height : 1;
    }

  private:
    struct Size {
        int width = 1280;
        int height = 720;
    };
    static Size& State() {
        static Size s;
        return s;
    }
};

}  // namespace zv
