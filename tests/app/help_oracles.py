#!/usr/bin/env python3
"""Independent readings for the tests of the help viewer and the updater.

Each command reads the file it is given and prints what Python's standard
library makes of it, one item a line, for the C++ test to compare:

  toc FILE       the table of contents "var data = JSON;" read by json:
                 "depth<TAB>label" per entry, in order; unknown keys fail
  uuids FILE     one UUID a line read by uuid: "version variant upper"
  dates FILE     one date a line read by datetime.strptime with
                 "%Y-%m-%d %H:%M:%S %z": seconds since 1970, or "invalid"
  feed FILE      an RSS feed read by xml.etree: each item's fields as JSON
  text HTML TXT  html.parser's text of HTML, with what the renderer adds
                 (bullets, link URLs, underlines, the table of contents),
                 against TXT, whitespace aside: "same", or where they part
  headings FILE  the ls_toc headings html.parser finds: "level<TAB>id<TAB>text"
"""
import datetime
import html
import html.parser
import json
import re
import sys
import uuid
import xml.etree.ElementTree as ET


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def toc(path):
    text = read(path)
    if not text.startswith("var data = ") or not text.endswith(";"):
        sys.exit("not a data assignment")
    data = json.loads(text[len("var data = "):-1])

    def walk(entries, depth):
        for e in entries:
            if set(e) - {"label", "children"} or "label" not in e:
                sys.exit("unexpected keys %r" % sorted(e))
            print("%d\t%s" % (depth, e["label"]))
            walk(e.get("children", []), depth + 1)

    walk(data, 0)


def uuids(path):
    for line in read(path).split():
        u = uuid.UUID(line)
        print(u.version, u.variant == uuid.RFC_4122, str(u).upper() == line)


def dates(path):
    for line in read(path).split("\n"):
        if not line:
            continue
        try:
            d = datetime.datetime.strptime(line, "%Y-%m-%d %H:%M:%S %z")
            print(int(d.timestamp()))
        except ValueError:
            print("invalid")


def local(tag):
    return tag.rsplit("}", 1)[-1]


ENCLOSURE = ("url", "version", "minimumSystemVersion", "maximumSystemVersion")
ITEM = ("title", "pubDate", "description", "lsMinimumVersion", "lsMaximumVersion",
        "lsMinimumUpdaterCodeVersion", "lsMaximumUpdaterCodeVersion")


def feed(path):
    root = ET.parse(path).getroot()
    for channel in root:
        if local(channel.tag) != "channel":
            continue
        for item in channel:
            if local(item.tag) != "item":
                continue
            fields = {}
            for child in item:
                name = local(child.tag)
                if name == "enclosure":
                    fields["hasEnclosure"] = True
                    for key, value in child.attrib.items():
                        if local(key) in ENCLOSURE:
                            fields[local(key)] = value
                elif name == "description":
                    fields[name] = "".join(child.itertext())
                elif name in ITEM:
                    fields[name] = "".join(child.itertext()).strip()
            print(json.dumps(fields, sort_keys=True, ensure_ascii=False))


class TextOf(html.parser.HTMLParser):
    """The page's text as a terminal shows it: what html.parser reads as
    text, plus the bullets of list items, a link's URL when it leads to
    another page, and the labels of a table of contents."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.out = []
        self.skip = 0
        self.script = None
        self.lists = []
        self.links = []

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag in ("head", "style", "title"):
            self.skip += 1
        elif tag == "script":
            self.script = []
        elif tag in ("ul", "ol"):
            self.lists.append([tag == "ol", 0])
        elif tag == "li" and self.lists:
            self.lists[-1][1] += 1
            self.out.append("%d." % self.lists[-1][1] if self.lists[-1][0] else "-")
        elif tag == "a":
            self.links.append((a.get("href") or "", len("".join(self.out))))
        elif tag == "hr":
            self.out.append("-" * 40)

    def handle_endtag(self, tag):
        if tag in ("head", "style", "title"):
            self.skip -= 1
        elif tag == "script":
            body = "".join(self.script)
            self.script = None
            m = re.match(r"\s*var data = (.*);\s*$", body, re.S)
            if m:
                self.toc(json.loads(m.group(1)))
        elif tag in ("ul", "ol") and self.lists:
            self.lists.pop()
        elif tag == "a" and self.links:
            href, start = self.links.pop()
            shown = "".join(self.out)[start:]
            if href and not href.startswith("#") and strip(shown) != strip(href):
                self.out.append("<%s>" % href)

    def toc(self, entries):
        for e in entries:
            inner = TextOf()
            inner.feed(e["label"])
            inner.close()
            self.out.append("".join(inner.out))
            self.toc(e.get("children", []))

    def handle_data(self, data):
        if self.script is not None:
            self.script.append(data)
        elif not self.skip:
            self.out.append(data)


def strip(text):
    return re.sub(r"\s+", "", text)


def text(html_path, text_path):
    parser = TextOf()
    parser.feed(read(html_path))
    parser.close()
    expected = strip("".join(parser.out))
    # Heading underlines are the renderer's own lines of '=' or '-'.
    lines = read(text_path).split("\n")
    kept = [l for i, l in enumerate(lines)
            if not (re.fullmatch(r"\s*[=-]+", l) and i > 0 and lines[i - 1].strip())]
    got = strip("\n".join(kept))
    if got == expected:
        print("same")
        return
    i = next((k for k in range(min(len(got), len(expected))) if got[k] != expected[k]),
             min(len(got), len(expected)))
    print("differ at %d:\n  expected %r\n  rendered %r" % (i, expected[i - 40:i + 60],
                                                         got[i - 40:i + 60]))


class Headings(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=False)
        self.open = None
        self.found = []

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if re.fullmatch(r"h\d", tag) and "ls_toc" in a:
            self.open = [tag[1], a.get("id") or "", ""]

    def handle_endtag(self, tag):
        if self.open and tag == "h" + self.open[0]:
            self.found.append(self.open)
            self.open = None

    def handle_data(self, data):
        if self.open:
            self.open[2] += data

    def handle_entityref(self, name):
        self.handle_data("&%s;" % name)

    def handle_charref(self, name):
        self.handle_data("&#%s;" % name)


def headings(path):
    parser = Headings()
    parser.feed(read(path))
    parser.close()
    for level, ident, label in parser.found:
        print("%s\t%s\t%s" % (level, ident, label))


if __name__ == "__main__":
    command, args = sys.argv[1], sys.argv[2:]
    {"toc": toc, "uuids": uuids, "dates": dates, "feed": feed, "text": text,
     "headings": headings}[command](*args)
