#include "support/accessibility.h"

#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>

bool set_accessibility_active(bool active) {
  QPlatformIntegration* platform = QGuiApplicationPrivate::platformIntegration();
  QPlatformAccessibility* accessibility = platform ? platform->accessibility() : nullptr;
  if (!accessibility) return false;
  accessibility->setActive(active);
  return true;
}
