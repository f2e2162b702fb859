// Compiled into the resource tests. Qt PDF keeps parts of the PDF library's state from a document's loading
// for the rest of the process, which the leak checker reports when the process ends; those reports are not
// ours to fix.

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt6Pdf.so\n";
}

extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}
