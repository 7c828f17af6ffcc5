#pragma once

#include "acquisition/FrameEvents.h"
#include "acquisition/FrameText.h"
#include "acquisition/ImageSink.h"

namespace sorvain {

// The pixel output text: every row line, and the average blocks at the end of a series.
class OutputText : public FrameListener {
  public:
    OutputText(FrameText& text, ImageSink& display) : m_text(text), m_display(display) {}

    void OnRow(const RowEvent& event) override { m_display.AppendOutput(m_text.Line(event)); }
    void OnFrameFinished(const ChipFrameValue& event) override {
        if (!event.complete)
            m_display.AppendOutput(IncompleteFrameLine(event));
    }
    void OnSeriesFinished(const SeriesFinished& event) override {
        if (!SeriesHasAverages(event)) {
            m_display.AppendOutput(kNoCompleteFrameText);
            return;
        }
        for (int j = 0; j < event.chips; ++j)
            m_display.AppendOutput(SeriesAverageBlock(event, j) + "\r\n");
    }

  private:
    FrameText& m_text;
    ImageSink& m_display;
};

}  // namespace sorvain
