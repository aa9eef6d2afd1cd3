// Expression evaluator for the numeric values of the settings file.
#pragma once

class CCALC {
public:
    // Returns the position of c among "0123456789.", or -1.
    int ifval(char c) const;
    // Returns 1 when c is a digit, '.', '+', '-', '*', '/' or '%', else 0.
    int ifmath(char c) const;

    // Each of these ends the process with status 1 (and prints nothing) on a character the
    // scan cannot use as an operator; when memory cannot be had it prints the error record's line
    // first.
    double calcr(const char* text) const;   // a text without '('; stops at its end or a ')'
    double calc(const char* text) const;    // a text that may hold parentheses
    double flont(const char* value) const;  // a settings value, wrapped in one pair of parentheses

    // Evaluates like flont but never ends the process: returns false where flont would exit.
    bool tryflont(const char* value, double* result) const;
    // The same; *nomemory (when not null) tells whether a false result came from memory that
    // could not be had rather than from the value.
    bool tryflont(const char* value, double* result, bool* nomemory) const;
};

extern CCALC calc;
