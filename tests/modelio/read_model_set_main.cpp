// A small program that uses the model-file module the way a caller of the library does:
// it opens the file set named on the command line (forecast and directory file), reads
// level 1 of every field onto the grid (a spectral field is synthesised), writes each
// field's name, status and first and last grid value, then reads every field at once
// and closes the set.  The runs that refuse one allocation after another use it.
#include <cstddef>
#include <string_view>

#include "common/array.h"
#include "common/fixed_text.h"
#include "io/free_form.h"
#include "io/units.h"
#include "modelio/sigio_QEMMod.h"

int main(int argc, char** argv) {
    using namespace sigio_QEMMod;
    if (argc != 3) {
        io::write_free(io::kStdErr, "usage: read_model_set <forecast file> <directory file>");
        return 2;
    }
    qemfile f;
    f.ffct = common::fixed(argv[1], strlen);
    f.fdir = common::fixed(argv[2], strlen);
    int st = 0;
    QEM_Open(f, "r", &st);
    if (st != 0) return 1;

    const std::ptrdiff_t points = static_cast<std::ptrdiff_t>(f.head.imax) * f.head.jmax;
    for (const qem_fld* field = f.root.get(); field != nullptr && field != f.flds; field = field->next.get()) {
        common::Array<double, 1> grid(points);
        const std::string_view name = common::trim_right(field->name);
        DGetFLD_1D(f, name, 1, grid, &st);
        io::write_free(io::kStdOut, name, st, grid(1), grid(points));
    }
    ReadFLDS_(f, &st);
    io::write_free(io::kStdOut, "every field", st);
    QEM_Close(f, &st);
    return st == 0 ? 0 : 1;
}
