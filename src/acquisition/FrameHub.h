#pragma once

#include <vector>

#include "acquisition/FrameEvents.h"

namespace sorvain {

// Where every frame of the session passes, whatever its source: each listener subscribes here
// once and hears the frames of the instrument and of a run read back from its files alike.
//
// A source is anything that tells a FrameListener its events in the order the instrument's
// frame assembly tells them:
//
//   SeriesBegun?                                    (a series only)
//     CaptureBegun
//       ( ChipRequested? FrameBegun Row* FrameFinished )*   (one chip frame each)
//     CaptureFinished
//   SeriesFinished?                                 (a series only)
//
// The instrument's source is the FrameAssembler, which tells the hub itself. A run read back
// from its files tells ReadBack(): rows are optional there (no row text is written from a file),
// and the listeners that write the instrument's own text (the output box, the series file, the
// frame log) do not hear it, so a re-analysis never adds to the specified files.
class FrameHub : public FrameListener {
  public:
    enum class Hears {
        EverySource,     // the picture, the plots, the regions, the data outputs, Python
        InstrumentOnly,  // the specified text outputs
    };

    FrameHub() : m_readBack(*this) {}
    FrameHub(const FrameHub&) = delete;
    FrameHub& operator=(const FrameHub&) = delete;

    // Listeners hear each event in the order they subscribed; subscribing again changes nothing.
    // Not while an event is told.
    void Subscribe(FrameListener& listener, Hears hears = Hears::EverySource);
    void Unsubscribe(FrameListener& listener);

    // The door of a run read back from its files (Session::Frames().ReadBack(), on the session's
    // thread). Its events' references need last only for the call, as the instrument's.
    FrameListener& ReadBack() { return m_readBack; }

    // The instrument's events, for every listener.
    void OnCaptureBegun(const CaptureBegun& event) override;
    void OnFrameBegun(const FrameBegun& event) override;
    void OnRow(const RowEvent& event) override;
    void OnFrameFinished(const ChipFrameValue& frame) override;
    void OnChipRequested(const ChipRequested& event) override;
    void OnCaptureFinished(const CaptureFinished& event) override;
    void OnSeriesBegun(const SeriesBegun& event) override;
    void OnSeriesFinished(const SeriesFinished& event) override;

  private:
    struct Subscriber {
        FrameListener* listener;
        Hears hears;
    };

    // The read-back door: the same events, to the listeners of every source only.
    class ReadBackDoor : public FrameListener {
      public:
        explicit ReadBackDoor(FrameHub& hub) : m_hub(hub) {}
        void OnCaptureBegun(const CaptureBegun& e) override {
            m_hub.Tell(e, &FrameListener::OnCaptureBegun, false);
        }
        void OnFrameBegun(const FrameBegun& e) override {
            m_hub.Tell(e, &FrameListener::OnFrameBegun, false);
        }
        void OnRow(const RowEvent& e) override { m_hub.Tell(e, &FrameListener::OnRow, false); }
        void OnFrameFinished(const ChipFrameValue& e) override {
            m_hub.Tell(e, &FrameListener::OnFrameFinished, false);
        }
        void OnChipRequested(const ChipRequested& e) override {
            m_hub.Tell(e, &FrameListener::OnChipRequested, false);
        }
        void OnCaptureFinished(const CaptureFinished& e) override {
            m_hub.Tell(e, &FrameListener::OnCaptureFinished, false);
        }
        void OnSeriesBegun(const SeriesBegun& e) override {
            m_hub.Tell(e, &FrameListener::OnSeriesBegun, false);
        }
        void OnSeriesFinished(const SeriesFinished& e) override {
            m_hub.Tell(e, &FrameListener::OnSeriesFinished, false);
        }

      private:
        FrameHub& m_hub;
    };

    template <typename Event, typename Handler>
    void Tell(const Event& event, Handler handler, bool instrument) {
        for (const Subscriber& s : m_subscribers)
            if (instrument || s.hears == Hears::EverySource)
                (s.listener->*handler)(event);
    }

    std::vector<Subscriber> m_subscribers;
    ReadBackDoor m_readBack;
};

}  // namespace sorvain
