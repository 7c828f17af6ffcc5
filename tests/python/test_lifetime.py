"""Views of an Instrument (int_time, binning, regions) outlive the name it was bound to: each
works on a temporary Instrument, one returned from a function and one deleted, and raises
ValueError once its Instrument is closed. The sanitizer build runs this under AddressSanitizer,
where a view left pointing at a freed Instrument is a heap-use-after-free."""

import copy
import gc

import pytest

import sorvain


@pytest.fixture(autouse=True)
def in_tmp(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)


def add_and_remove(regions):
    regions.add("spot", 1, rect=(0, 0, 2, 2))
    assert [r["name"] for r in regions.list()] == ["spot"]
    regions.remove("spot")


# Each view, with a use of it that reaches its Instrument.
USES = {
    "int_time[1]": (lambda i: i.int_time, lambda v: v[1] == 1.0),
    "int_time[2] = 7": (lambda i: i.int_time, lambda v: (v.__setitem__(2, 7), v[2] == 7)[1]),
    "repr(int_time)": (lambda i: i.int_time, lambda v: repr(v).startswith("[")),
    "binning[1]": (lambda i: i.binning, lambda v: v[1] in range(16)),
    "binning[2] = 3": (lambda i: i.binning, lambda v: (v.__setitem__(2, 3), v[2] == 3)[1]),
    "regions.add/remove": (lambda i: i.regions, lambda r: add_and_remove(r) is None),
    "regions.list()": (lambda i: i.regions, lambda r: r.list() == []),
    "len(regions)": (lambda i: i.regions, lambda r: len(r) == 0),
    "regions.frame_size": (lambda i: i.regions, lambda r: r.frame_size == 12),
    "regions.f0_frames = 3": (lambda i: i.regions,
                              lambda r: (setattr(r, "f0_frames", 3), r.f0_frames == 3)[1]),
    "regions.background_chips": (lambda i: i.regions, lambda r: r.background_chips == []),
    "regions.save()": (lambda i: i.regions, lambda r: r.save("regions.json") is None),
}


def temporary(view):
    return view(sorvain.Instrument(simulate=2))


def from_a_function(view):
    def make():
        instrument = sorvain.Instrument(simulate=2)
        return view(instrument)
    return make()


def deleted(view):
    instrument = sorvain.Instrument(simulate=2)
    v = view(instrument)
    del instrument
    return v


def closed(view):
    instrument = sorvain.Instrument(simulate=2)
    v = view(instrument)
    instrument.close()
    return v


def closed_and_deleted(view):
    v = closed(view)
    gc.collect()
    return v


LIVE = [temporary, from_a_function, deleted]
SHUT = [closed, closed_and_deleted]


@pytest.mark.parametrize("use", USES, ids=list(USES))
@pytest.mark.parametrize("made", LIVE + SHUT, ids=lambda f: f.__name__)
def test_a_view_outlives_its_name_and_refuses_once_closed(made, use):
    view, act = USES[use]
    v = made(view)
    gc.collect()
    if made in LIVE:
        assert act(v)
    else:
        with pytest.raises(ValueError, match="closed"):
            act(v)


@pytest.mark.parametrize("cls", [sorvain.ChannelValues, sorvain.Regions])
def test_a_view_cannot_be_made_without_an_instrument(cls):
    with pytest.raises(TypeError):
        cls()
    with pytest.raises(TypeError):
        cls.__new__(cls)


@pytest.mark.parametrize("make", [
    lambda: sorvain.Instrument.__new__(sorvain.Instrument),
    lambda: object.__new__(sorvain.Instrument),
    lambda: copy.copy(sorvain.Instrument(simulate=2)),
    lambda: copy.copy(sorvain.Instrument(simulate=2).regions),
], ids=["__new__", "object.__new__", "copy", "copy of a view"])
def test_no_object_is_made_without_its_constructor(make):
    # Such an object's methods would read memory no constructor wrote.
    with pytest.raises(TypeError):
        make().capture()
