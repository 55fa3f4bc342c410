// A shared library of this processor that carries a version as our programs do: what a
// package of this service may hold in its program's place by mistake. Started as a
// program, it crashes at once.
extern "C" int BibliotecaSubstituta();
extern "C" int BibliotecaSubstituta() { return 0; }
