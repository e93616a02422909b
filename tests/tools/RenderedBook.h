// Small books built from source and rendered back through the stored-section
// renderer, for the renderer's and the section writers' tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bookformat/BkBookReader.h"
#include "compiler/VolumeForge.h"
#include "tests/support/BookSources.h"
#include "tests/support/ScratchDir.h"
#include "tools/PageText.h"
#include "tools/StoredSectionRenderer.h"

namespace vftest {

inline std::string Str(const cQString& s) {
    return std::string(s.GetData(), static_cast<size_t>(s.GetLength()));
}

struct cRenderedBook {
    ScratchDir dir;
    uint32_t result = 0;
    std::string log;
    cBkBookReader reader;
    bool open = false;

    // Builds "book.htm" with the given content (and other files beside it),
    // or the source file at path when the content is empty.
    explicit cRenderedBook(const std::string& source,
                           const std::vector<std::pair<std::string, std::string>>& files = {},
                           const std::string& path = "") {
        const std::string input = dir / "book.htm";
        if (path.empty())
            EXPECT_TRUE(WriteText(input, source));
        else
            EXPECT_EQ(symlink(path.c_str(), input.c_str()), 0);
        for (const auto& [name, content] : files) EXPECT_TRUE(WriteText(dir / name, content));
        cVolumeForge builder;
        builder.inputPath = input.c_str();
        builder.banner = "banner";
        result = builder.Build();
        open = reader.OpenBook((dir / "book.cvm").c_str()) == 0;
    }

    uint32_t Sections() { return open ? reader.GetSections().GetNumSections() : 0; }

    // The HTML of sections first..last with SectionText's configuration.
    std::string SectionHTML(uint32_t first, uint32_t last) {
        cSectionTextConfiguration c(static_cast<uint16_t>(reader.GetGenInfo().GetBookLanguage()));
        cHTMLRenderState state;
        cQString out;
        RenderSectionRange(reader, first, last, state, c.config, out);
        return Str(out);
    }
};

}  // namespace vftest
