// The looks by the look key's value: a new look is one class and one row here.
#include "conffile.h"
#include "look.h"
#include "report_look.h"
#include "scene.h"

LookRenderer& chosen_look() {
    struct Row {
        Look look;
        LookRenderer& (*renderer)();
    };
    static const Row kLooks[] = {{Look::plain, plain_look}, {Look::report, report_look}};
    for (const Row& row : kLooks) {
        if (row.look == conf.look().look) return row.renderer();
    }
    return plain_look();
}
