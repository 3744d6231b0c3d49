namespace zv { int CorePlaceholder() { return 0; } }
