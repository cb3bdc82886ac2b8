// Record types of a model file set.
#include "modelio/sigio_QEMMod.h"

namespace sigio_QEMMod {

qem_fld::~qem_fld() {
    // Unlink the successors one by one so that freeing a long directory does not recurse
    // once per entry.
    std::unique_ptr<qem_fld> rest = std::move(next);
    while (rest) rest = std::move(rest->next);
}

}  // namespace sigio_QEMMod
