// qvcheck: evaluation of the moisture fields of one model date (see qvcheck.h).
#include "io/units.h"
#include "qvcheck.h"

int main() {
    const int status = qvcheck::run();
    io::close_all();
    io::flush_all();
    return status;
}
