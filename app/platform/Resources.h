// Resources: the files the application ships (help pages, samples, credits),
// the stand-in for the bundle's resource folder. The command line's folder is
// $VOLUMEFORGE_RESOURCES when set, else the resources/ folder of the source
// tree the program was built from.
#pragma once

#include <string>

namespace vf {

class Resources {
public:
    explicit Resources(std::string root) : root_(std::move(root)) {}
    static std::string CommandLineRoot();

    const std::string& resourcePath() const { return root_; }
    // root[/folder]/name[.type] when it exists; empty otherwise.
    std::string pathForResource(const std::string& name, const std::string& type,
                                const std::string& folder = "") const;

private:
    std::string root_;
};

}  // namespace vf
