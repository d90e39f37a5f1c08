#include "workbook/load.h"

namespace cellvet {

Result<Workbook> load_workbook(const std::string& path) {
    return Error{"cannot open " + path + ": the package reader is not built yet"};
}

}  // namespace cellvet
