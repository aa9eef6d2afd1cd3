// Utility module: two small text helpers and the one-message error record.
#pragma once

// Ends the text at its last line feed, if it holds one.
void del_linefeed(char* text);

// Returns the negation of flag.
bool switchflg(bool flag);

// Holds the latest failure message, "[%16s]  %s" of a place and a text.
class _UtilErrer {
public:
    // Constant: the global record exists before any code runs, whatever the order of start-up.
    constexpr _UtilErrer() : message(nullptr) {}
    ~_UtilErrer();
    _UtilErrer(const _UtilErrer&) = delete;
    _UtilErrer& operator=(const _UtilErrer&) = delete;

    // Returns the current message, owned by the record; null when nothing was recorded.
    const char* get() const;
    // Replaces the message. When no buffer can be had the record is left absent, or holds the
    // failure message of create_strbuf when that one could be recorded here.
    void set(const char* place, const char* text);

private:
    char* message;
};

// The process-wide record; the first of the three global objects, destroyed last.
extern _UtilErrer UtilErrer;

// Returns UtilErrer's current message, or null.
const char* get_utilerrer();

// Returns a new buffer of size bytes (caller frees it with free()), or null after recording
// "Can't create memory buffer" in UtilErrer. A negative size is refused the same way.
char* create_strbuf(int size);
