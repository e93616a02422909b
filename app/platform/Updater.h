// Updater: the software-update service the "Check For Updates..." menu item
// drives. The platform has one shared updater or none.
#pragma once

namespace vf {

class MenuItem;

class Updater {
public:
    virtual ~Updater() = default;
    virtual bool updateInProgress() const = 0;
    virtual void checkForUpdates(MenuItem* sender) = 0;
};

}  // namespace vf
