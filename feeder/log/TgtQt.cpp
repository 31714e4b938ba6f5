#include "TgtQt.h"

TgtQt::TgtQt(std::int32_t level, QObject* parent) : QObject(parent), MessageTarget(level) {}

void TgtQt::write(int lineLevel, const char* text) {
  if (lineLevel > level) return;
  // Lines are 8-bit text in the local code page.
  emit logMsgAdded(QString::fromLocal8Bit(text));
}

TgtQt& feederQtTarget() {
  static TgtQt target(Paranoid);
  return target;
}
