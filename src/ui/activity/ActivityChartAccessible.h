#pragma once

class QAccessibleInterface;
class QObject;
class QString;

namespace quill {

/// Accessibility factory for the activity chart: the chart and its parts as screen readers see them.
[[nodiscard]] QAccessibleInterface* activityChartAccessible(const QString& key, QObject* object);

} // namespace quill
