// Compiled into test programs that measure text (through LettersetTestSupport).
//
// fontconfig keeps the arrays of its patterns and character sets behind offsets from their owner rather
// than pointers, so the leak checker finds no reference to them and reports fontconfig's live caches as
// leaks. Reports whose allocation stack passes through fontconfig are therefore not ours to fix.

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}
