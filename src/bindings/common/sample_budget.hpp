// The road's bound on the samples of a drawing, handed to the drawing reader it calls. The road
// refuses a contour of more samples than it takes, but only once the reader has sampled the
// whole drawing; with the bound, the reader refuses such a drawing from its entities' lengths,
// before it makes a point. The bound is set around one call of the package's own reader and is
// taken by it; a reader the host put in its place runs as it would without, and a host's own call
// of the reader never meets it. It lives in the interpreter's state of this thread, which the
// package's extension modules share.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <utility>

#include "own_attribute.hpp"

namespace camgrind::bind {

namespace py = pybind11;

struct SampleBudget {
    double limit = 0.0;   // the most samples the road takes along its contour
    std::string refusal;  // the reader's refusal under it, empty while there is none
};

// Sets `budget` for this thread while it lives, and puts back what was set before.
class SampleBudgetSet {
public:
    explicit SampleBudgetSet(SampleBudget& budget);
    ~SampleBudgetSet();
    SampleBudgetSet(const SampleBudgetSet&) = delete;
    SampleBudgetSet& operator=(const SampleBudgetSet&) = delete;

private:
    py::object previous_;  // what was set before, or null
};

// The budget set for this thread, taken off it (a reader called from within the reader, by a
// readfile the host put in place, reads without it); null where none is set.
SampleBudget* take_sample_budget();

// The refusal of a drawing whose entities, `length` long, give `samples` samples at the segment
// length, more than the budget's limit: in the road's words, for the entities in place of the
// contour.
std::string beyond_budget_text(const std::string& file, double length, double samples, double segment_length,
                               double limit);

// `read()`, the road's call of the reader `reader`, with a budget of `limit` samples where
// `reader` is the function module's own load_dxf_curve: the reader's refusal under it is raised
// as the road's own refusals are, a ValueError of its text. Any other reader is just called.
template <class Read>
py::object read_within_budget(const py::object& reader, double limit, Read&& read) {
    if (!is_operation_of(reader, "library.function", "load_dxf_curve")) return std::forward<Read>(read)();
    SampleBudget budget{limit, {}};
    {
        const SampleBudgetSet set(budget);
        try {
            return std::forward<Read>(read)();
        } catch (py::error_already_set&) {
            if (budget.refusal.empty()) throw;
        }
    }
    throw py::value_error(budget.refusal);
}

}  // namespace camgrind::bind
