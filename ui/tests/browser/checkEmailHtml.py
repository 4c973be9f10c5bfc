"""Checks sanitised e-mail HTML with html5lib, independently of the browser that made it.

Reads a JSON list of HTML texts on standard input and writes a JSON list with, per text, the list
of what the text may not hold: elements outside the kept set, attributes other than a left,
center or right alignment, a FONT size of 2, 3 or 5 and an https link, and comments."""

import json
import re
import sys

import html5lib

KEPT = {"div", "p", "br", "b", "strong", "i", "em", "u", "ul", "ol", "li", "span", "font", "a"}
ALIGN = re.compile(r"^text-align: (left|center|right);$")


def problems(text):
    found = []
    root = html5lib.parseFragment(text, treebuilder="etree", namespaceHTMLElements=False)
    for element in root.iter():
        if element is root:
            continue
        if not isinstance(element.tag, str):
            found.append("comment or other node: " + repr(element.text))
            continue
        if element.tag not in KEPT:
            found.append("element " + element.tag)
        for name, value in element.attrib.items():
            if name == "style" and ALIGN.match(value):
                continue
            if name == "size" and element.tag == "font" and value in ("2", "3", "5"):
                continue
            if name == "href" and element.tag == "a" and value.startswith("https://"):
                continue
            found.append(f"attribute {name}={value!r} on {element.tag}")
    return found


json.dump([problems(t) for t in json.load(sys.stdin)], sys.stdout)
