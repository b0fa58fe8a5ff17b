/*
 * Keeps a SampleBudget for the current thread in the interpreter's per-thread dict, under one key,
 * as a capsule holding the budget's address. SampleBudgetSet puts the capsule there for its
 * lifetime and puts back the earlier entry when it ends. take_sample_budget removes the entry as
 * it reads it, so a reader nested inside the reader finds none. beyond_budget_text builds the
 * refusal a reader stores in the budget.
 */
#include "sample_budget.hpp"

#include <stdexcept>

#include "camcore/numfmt.hpp"

namespace camgrind::bind {

namespace {

constexpr const char* kBudgetKey = "camgrind.sample_budget";
// The capsule's name says which layout it holds; every module of one build shares it.
constexpr const char* kCapsule = "camgrind.sample_budget.1";

py::dict thread_dict() {
    // The thread dict is a borrowed reference, and it is null where the thread has no thread
    // state.
    PyObject* d = PyThreadState_GetDict();
    if (!d) throw std::runtime_error("no thread state to hold the sample budget in");
    return py::reinterpret_borrow<py::dict>(d);
}

}  // namespace

SampleBudgetSet::SampleBudgetSet(SampleBudget& budget) {
    py::dict state = thread_dict();
    // The earlier entry is kept so that nested sets unwind one by one, each putting back the one
    // outside it.
    if (state.contains(kBudgetKey)) previous_ = state[kBudgetKey];
    // The capsule has no destructor and points at the caller's budget, which must outlive this
    // object.
    state[kBudgetKey] = py::capsule(&budget, kCapsule);
}

SampleBudgetSet::~SampleBudgetSet() {
    // Runs while an error may be propagating: the error is kept aside while the state is put back.
    PyObject *type, *value, *trace;
    // The pending error is fetched first so that the dict calls run without an error set.
    PyErr_Fetch(&type, &value, &trace);
    if (PyObject* d = PyThreadState_GetDict()) {
        if (previous_) {
            // A failed restore is cleared, so the error put back afterwards is the fetched one.
            if (PyDict_SetItemString(d, kBudgetKey, previous_.ptr()) != 0) PyErr_Clear();
        } else if (PyDict_DelItemString(d, kBudgetKey) != 0) {
            PyErr_Clear();  // taken by the reader
        }
    }
    PyErr_Restore(type, value, trace);
}

SampleBudget* take_sample_budget() {
    py::dict state = thread_dict();
    if (!state.contains(kBudgetKey)) return nullptr;
    py::object held = state[kBudgetKey];
    // The entry comes off before its name is checked, so even a capsule of another layout is taken
    // from the thread.
    if (PyDict_DelItemString(state.ptr(), kBudgetKey) != 0) throw py::error_already_set();
    if (!PyCapsule_IsValid(held.ptr(), kCapsule)) return nullptr;
    return static_cast<SampleBudget*>(PyCapsule_GetPointer(held.ptr(), kCapsule));
}

std::string beyond_budget_text(const std::string& file, double length, double samples, double segment_length,
                               double limit) {
    // format_4f writes a length of 1234.5 as "1234.5000"; samples and limit are written with no
    // decimals.
    return "the drawing's entities in " + file + " are " + camcore::format_4f(length) +
           " long: at the segment length " + camcore::float_repr(segment_length) + " the road would take " +
           camcore::format_fixed(samples, 0) + " samples along them, more than the " + camcore::format_fixed(limit, 0) +
           " it allows; choose a larger segment_length";
}

}  // namespace camgrind::bind
