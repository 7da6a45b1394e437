// A shared object that is no module: it has no module image.
extern "C" int plainFunction() {
    return 1;
}
