#pragma once

#include <pybind11/pybind11.h>

namespace sorvain::python {

namespace detail {

inline PyObject* RefuseNew(PyTypeObject* type, PyObject*, PyObject*) {
    PyErr_Format(PyExc_TypeError, "%s objects are made by an Instrument only", type->tp_name);
    return nullptr;
}

inline newfunc g_baseNew = nullptr;

inline PyObject* NewOfItsOwn(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    return g_baseNew(type, args, kwargs);
}

}  // namespace detail

// pybind11 lets Python make an object of a bound class with __new__ alone, which no constructor
// made: its methods would read memory never written. These close that road.

// A view class whose objects only an Instrument makes: Python may make none. pybind11 makes the
// objects it returns without tp_new.
inline void MadeByInstrumentOnly(pybind11::handle viewClass) {
    reinterpret_cast<PyTypeObject*>(viewClass.ptr())->tp_new = detail::RefuseNew;
}

// A class Python makes only by calling it, so that __init__ runs: with a tp_new of its own,
// Python refuses a base's __new__ (object.__new__ too) as unsafe for it.
inline void NewOnlyWithInit(pybind11::handle cls) {
    auto* type = reinterpret_cast<PyTypeObject*>(cls.ptr());
    detail::g_baseNew = type->tp_new;
    type->tp_new = detail::NewOfItsOwn;
}

}  // namespace sorvain::python
