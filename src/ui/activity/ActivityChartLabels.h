#pragma once

#include <QString>

namespace quill {

/// The texts that tell the chart's two series apart.
struct ActivityChartLabels {
    QString totalTitle;    ///< caption of the second figure
    QString unitLabel;     ///< unit after a count
    QString quantityLabel; ///< name of the counted quantity

    /// Typed words: "累计", "词", "输入词数".
    [[nodiscard]] static ActivityChartLabels typing();
    /// Conversions: "本月", "次", "转换次数".
    [[nodiscard]] static ActivityChartLabels conversions();
};

} // namespace quill
