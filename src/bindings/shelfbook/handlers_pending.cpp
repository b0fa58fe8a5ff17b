// Handlers of the buttons whose operations are still to come: they do nothing yet.
#include "catalogue.hpp"

namespace shelfbook {

using namespace camgrind::bind;

py::object make_on_part_modify(const State& st) {
    return nested_op(st, "on_part_modify", {arg("tree"), arg("master_window")},
                     [](Catalogue&, Values&) { return py::none(); });
}
py::object make_on_part_delete(const State& st) {
    return nested_op(st, "on_part_delete", {arg("tree")}, [](Catalogue&, Values&) { return py::none(); });
}

}  // namespace shelfbook
