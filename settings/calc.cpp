// Expression evaluator: the numeric values of the settings file, evaluated on their text. Groups are
// rewritten into the text as "%lf" of their value, level by level, with an explicit stack, so
// neither the depth of nesting nor the length of a value is limited by the call stack or a buffer.
#include "calc.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "myutil.h"

CCALC calc;

namespace {

enum class outcome { value, rejected, nomemory };

// Heap memory through create_strbuf, which records a failure; a size beyond int is refused alike.
void* getmem(size_t bytes) { return create_strbuf(bytes > INT_MAX ? -1 : static_cast<int>(bytes)); }

// A heap text that the evaluator rewrites in place; always NUL-terminated once made.
struct worktext {
    char* data = nullptr;
    size_t length = 0;
    size_t capacity = 0;

    worktext() = default;
    worktext(const worktext&) = delete;
    worktext& operator=(const worktext&) = delete;
    ~worktext() { std::free(data); }

    // Makes room for a text of size characters. Returns false when memory cannot be had.
    bool reserve(size_t size) {
        if (size < capacity) return true;
        size_t grown = capacity * 2 > size + 1 ? capacity * 2 : size + 1;
        if (grown > INT_MAX) grown = size + 1;
        char* bigger = static_cast<char*>(getmem(grown));
        if (bigger == nullptr) return false;
        if (data != nullptr) std::memcpy(bigger, data, length + 1);
        std::free(data);
        data = bigger;
        capacity = grown;
        return true;
    }

    // Makes the text "<open><text><close>"; open and close may be empty.
    bool assign(const char* open, const char* text, const char* close) {
        const size_t a = std::strlen(open), b = std::strlen(text), c = std::strlen(close);
        if (!reserve(a + b + c)) return false;
        std::memcpy(data, open, a);
        std::memcpy(data + a, text, b);
        std::memcpy(data + a + b, close, c);
        length = a + b + c;
        data[length] = '\0';
        return true;
    }

    // Puts text in place of the characters [from, to).
    bool replace(size_t from, size_t to, const char* text, size_t text_len) {
        const size_t new_length = length - (to - from) + text_len;
        if (!reserve(new_length)) return false;
        std::memmove(data + from + text_len, data + to, length - to + 1);
        std::memcpy(data + from, text, text_len);
        length = new_length;
        return true;
    }
};

// One level of the evaluation: the group text [start, length - suffix) of the work text. closed
// tells whether a ')' at length - suffix ends the group.
struct level {
    size_t start;
    size_t suffix;
    bool closed;
};

outcome evaluate_text(const CCALC& c, const char* open, const char* text, const char* close,
                      double* result);
[[noreturn]] void stop(outcome why);
outcome evaluate(const CCALC& c, worktext& work, double* result);
bool is_kept_char(const CCALC& c, char ch);
outcome scan_text(const char* text, double* result);
outcome scan(char* p, char* end, double* result);
double read_sign(char*& q, char* end);
double read_number(char*& q, char* end);
bool is_number_char(char c);
bool overflowed(double a, double b, double result);

}  // namespace

double CCALC::flont(const char* value) const {
    double v = 0.0;
    const outcome out = evaluate_text(*this, "(", value, ")", &v);
    if (out != outcome::value) stop(out);
    return v;
}

bool CCALC::tryflont(const char* value, double* result) const {
    return tryflont(value, result, nullptr);
}

bool CCALC::tryflont(const char* value, double* result, bool* nomemory) const {
    double v = 0.0;
    const outcome out = evaluate_text(*this, "(", value, ")", &v);
    if (nomemory != nullptr) *nomemory = out == outcome::nomemory;
    if (out != outcome::value) return false;
    *result = v;
    return true;
}

double CCALC::calc(const char* text) const {
    double v = 0.0;
    const outcome out = evaluate_text(*this, "", text, "", &v);
    if (out != outcome::value) stop(out);
    return v;
}

double CCALC::calcr(const char* text) const {
    double v = 0.0;
    const outcome out = scan_text(text, &v);
    if (out != outcome::value) stop(out);
    return v;
}

int CCALC::ifval(char c) const {
    if (c >= '0' && c <= '9') return c - '0';
    if (c == '.') return 10;
    return -1;
}

int CCALC::ifmath(char c) const {
    if (ifval(c) >= 0) return 1;
    return (c == '+' || c == '-' || c == '*' || c == '/' || c == '%') ? 1 : 0;
}

namespace {

// Ends the process as a rejected value does, with the error record's line when memory ran out.
[[noreturn]] void stop(outcome why) {
    if (why == outcome::nomemory) {
        const char* line = get_utilerrer();
        std::printf("%s\n", line != nullptr ? line : "Can't create memory buffer");
    }
    std::exit(1);
}

outcome evaluate_text(const CCALC& c, const char* open, const char* text, const char* close,
                      double* result) {
    worktext work;
    if (!work.assign(open, text, close)) return outcome::nomemory;
    return evaluate(c, work, result);
}

// Evaluates the work text: the first group of a level is evaluated as a level of its own, its
// value printed with "%lf" in place of the group, the level's text cut at its first character the
// scan cannot use (parentheses are kept, so later groups are evaluated too), and the level is
// evaluated again until it holds no '('.
outcome evaluate(const CCALC& c, worktext& work, double* result) {
    size_t groups = 0;
    for (size_t i = 0; i < work.length; ++i)
        if (work.data[i] == '(') ++groups;
    // Rewrites add no '(', so the levels open at once never outnumber the '(' of the text.
    level* stack = nullptr;
    if (groups > 0) {
        stack = static_cast<level*>(getmem(groups * sizeof(level)));
        if (stack == nullptr) return outcome::nomemory;
    }
    size_t depth = 0;
    level cur = {0, 0, false};
    outcome out = outcome::value;

    for (;;) {
        const size_t end = work.length - cur.suffix;
        size_t open = cur.start;
        while (open < end && work.data[open] != '(') ++open;

        if (open < end) {
            size_t close = open + 1;
            int nesting = 1;
            for (; close < end; ++close) {
                if (work.data[close] == '(') ++nesting;
                if (work.data[close] == ')' && --nesting == 0) break;
            }
            stack[depth++] = cur;
            if (close < end)
                cur = {open + 1, work.length - close, true};
            else
                cur = {open + 1, cur.suffix, false};
            continue;
        }

        double value = 0.0;
        out = scan(work.data + cur.start, work.data + end, &value);
        if (out != outcome::value || depth == 0) {
            *result = value;
            break;
        }

        // The group with its parentheses becomes its value.
        char printed[DBL_MAX_10_EXP + 16];
        const int n = std::snprintf(printed, sizeof printed, "%lf", value);
        if (n < 0 || static_cast<size_t>(n) >= sizeof printed) {
            out = outcome::nomemory;
            break;
        }
        const size_t group_end = end + (cur.closed ? 1 : 0);
        if (!work.replace(cur.start - 1, group_end, printed, static_cast<size_t>(n))) {
            out = outcome::nomemory;
            break;
        }
        cur = stack[--depth];

        const size_t level_end = work.length - cur.suffix;
        size_t cut = cur.start;
        while (cut < level_end && is_kept_char(c, work.data[cut])) ++cut;
        if (cut < level_end) work.replace(cut, level_end, "", 0);  // shrinks: cannot fail
    }
    std::free(stack);
    return out;
}

bool is_kept_char(const CCALC& c, char ch) { return c.ifmath(ch) == 1 || ch == '(' || ch == ')'; }

outcome scan_text(const char* text, double* result) {
    worktext work;
    if (!work.assign("", text, "")) return outcome::nomemory;
    return scan(work.data, work.data + work.length, result);
}

// The scan of a text without '(' in [p, end), which ends at end or at a ')'. '+' and '-' split
// it into terms ('-' becoming the sign of the term after it); '*', '/' and '%' act within a term.
// The terms are added from the right, as a + (b + (c + ...)).
outcome scan(char* p, char* end, double* result) {
    size_t max_terms = 1;
    for (const char* q = p; q < end; ++q)
        if (*q == '+' || *q == '-') ++max_terms;
    double* terms = static_cast<double*>(getmem(max_terms * sizeof(double)));
    if (terms == nullptr) return outcome::nomemory;

    size_t count = 0;
    char* q = p;
    for (;;) {
        double v = read_sign(q, end);
        v *= read_number(q, end);
        if (std::isinf(v)) {
            std::free(terms);
            return outcome::rejected;
        }
        if (q == end || *q == ')') {
            terms[count++] = v;
            break;
        }
        char op = *q++;
        bool next_term = false;
        for (;;) {
            // ')' ends the scan; an operator with nothing after it has no effect.
            if (op == ')' || q == end || *q == ')') break;
            if (op == '+') {
                next_term = true;
                break;
            }
            if (op == '-') {
                --q;  // the next term starts at the '-', its sign
                next_term = true;
                break;
            }
            double operand = read_sign(q, end);
            operand *= read_number(q, end);
            const double before = v;
            if (op == '%') {
                v = std::fmod(v, operand);
            } else if (op == '*') {
                v *= operand;
            } else if (op == '/') {
                v /= operand;
            } else {
                std::free(terms);
                return outcome::rejected;
            }
            const bool zero_divisor = op == '/' && operand == 0;
            if (std::isinf(operand) || (!zero_divisor && overflowed(before, operand, v))) {
                std::free(terms);
                return outcome::rejected;
            }
            if (q == end || *q == ')') break;
            op = *q++;
        }
        terms[count++] = v;
        if (!next_term) break;
    }

    double sum = terms[count - 1];
    bool overflow = false;
    for (size_t i = count - 1; i-- > 0;) {
        const double before = sum;
        sum = terms[i] + sum;
        overflow = overflow || overflowed(terms[i], before, sum);
    }
    std::free(terms);
    if (overflow) return outcome::rejected;
    *result = sum;
    return outcome::value;
}

// A run of '-' is a sign each: a '-' after an operator signs the operand.
double read_sign(char*& q, char* end) {
    double sign = 1.0;
    while (q < end && *q == '-') {
        sign = -sign;
        ++q;
    }
    return sign;
}

// Reads the number at q (the longest run of digits and '.') and moves q past it. Its value is what
// atof makes of the run alone, so the text is ended at the run while strtod reads it.
double read_number(char*& q, char* end) {
    char* r = q;
    while (r < end && is_number_char(*r)) ++r;
    if (r == q) return 0.0;
    const char kept = *r;
    *r = '\0';
    const double v = std::strtod(q, nullptr);
    *r = kept;
    q = r;
    return v;
}

bool is_number_char(char c) { return (c >= '0' && c <= '9') || c == '.'; }

// A number beyond the double range is no number the user wrote; only a zero divisor may make an
// infinity (which the group's printing turns into 0).
bool overflowed(double a, double b, double result) { return std::isinf(result) && std::isfinite(a) && std::isfinite(b); }

}  // namespace
