// The help page: assembling the shipped help (conditional sections, table of
// contents, template) and rendering it as terminal text, once and with its
// body fifty times over, so that the cost is seen to grow linearly with the
// help's size.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/HelpViewerWindowController.h"
#include "app/HtmlTextRenderer.h"

namespace {

std::string ReadResource(const char* name) {
    std::ifstream in(std::string(VF_SOURCE_DIR) + "/resources/Help/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The shipped help with the text of its body repeated `copies` times.
std::string HelpTimes(int copies) {
    const std::string help = ReadResource("VolumeForgeHelp.htm");
    const size_t open = help.find('>', help.find("<body")) + 1;
    const size_t close = help.find("</body>");
    std::string out = help.substr(0, open);
    for (int i = 0; i < copies; ++i) out += help.substr(open, close - open);
    return out + help.substr(close);
}

void BM_AssembleHelp(benchmark::State& state) {
    const std::string page = ReadResource("HelpTemplate.htm");
    const std::string help = HelpTimes(static_cast<int>(state.range(0)));
    if (page.empty() || help.empty()) return state.SkipWithError("no help resources");
    vf::HelpViewerWindowController viewer;
    for (auto _ : state) benchmark::DoNotOptimize(viewer.assemblePage(&page, &help));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * help.size());
}
BENCHMARK(BM_AssembleHelp)->Arg(1)->Arg(50)->Unit(benchmark::kMicrosecond);

void BM_RenderHelpAsText(benchmark::State& state) {
    const std::string page = ReadResource("HelpTemplate.htm");
    const std::string help = HelpTimes(static_cast<int>(state.range(0)));
    if (page.empty() || help.empty()) return state.SkipWithError("no help resources");
    vf::HelpViewerWindowController viewer;
    const std::string html = viewer.assemblePage(&page, &help);
    for (auto _ : state) benchmark::DoNotOptimize(vf::RenderHtmlAsText(html));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * html.size());
}
BENCHMARK(BM_RenderHelpAsText)->Arg(1)->Arg(50)->Unit(benchmark::kMicrosecond);

}  // namespace
