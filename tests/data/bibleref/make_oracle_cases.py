#!/usr/bin/env python3
"""Turns the shared reference-parser oracle (cases.jsonl, cases-doubtful.jsonl:
parses of English and Spanish reference text agreed with a public reference
parser, see that set's README) into the flat files the parser test reads:

    make_oracle_cases.py ORACLE_DIR OUT_DIR

One case per line, fields separated by tabs: language id, group, text (a
backslash, tab, line feed or carriage return in it escaped with a backslash
as in C),
result, end position, then one field per range:
sb,sc,sv,sl,eb,ec,ev,el with letters as the letter or '-' for none.
"""
import json
import os
import sys


# The doubtful groups of where this parser stops early or finds nothing,
# renamed by what they hold.
GROUPS = {"stops-early": "stops-before-end", "rejects": "no-reference"}


def group_name(group):
    for suffix, name in GROUPS.items():
        if group.endswith("-" + suffix):
            return name
    return group


def convert(src, dst):
    lines = []
    with open(src, encoding="utf-8") as f:
        for raw in f:
            case = json.loads(raw)
            text = case["text"]
            text = (text.replace("\\", "\\\\").replace("\t", "\\t")
                    .replace("\n", "\\n").replace("\r", "\\r"))
            group = group_name(case["group"])
            fields = ["10" if case["lang"] == "es" else "1033", group, text,
                      str(case["result"]), str(case["consumed"])]
            for r in case["ranges"]:
                fields.append("%d,%d,%d,%s,%d,%d,%d,%s" % (
                    r["sb"], r["sc"], r["sv"], r["sl"] or "-",
                    r["eb"], r["ec"], r["ev"], r["el"] or "-"))
            lines.append("\t".join(fields))
    with open(dst, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def main():
    oracle, out = sys.argv[1], sys.argv[2]
    convert(os.path.join(oracle, "cases.jsonl"), os.path.join(out, "oracle_cases.tsv"))
    convert(os.path.join(oracle, "cases-doubtful.jsonl"),
            os.path.join(out, "oracle_cases_doubtful.tsv"))


if __name__ == "__main__":
    main()
