"""Stand-in for the office suite's scripting bridge, for testing the spreadsheet worker script
without an office suite.

The scenario comes from the JSON file named by ZARVO_FAKE_UNO_SCENARIO:
  connect_failures  tries that fail before the connection is made
  load              "ok", "none" (nothing loaded) or "text" (not a spreadsheet)
  store_fails       storeToURL raises
  styles            {name: {property: value}}; "READONLY" lists read-only property names
  new_style_failing properties that a new page style refuses to take
  sheets            [{"visible": bool, "style": name}]
Every event is appended at once to the JSON record file ZARVO_FAKE_UNO_RECORD (the script ends
with os._exit, so nothing may wait for the interpreter's exit).
"""
import json
import os

_scenario = json.load(open(os.environ["ZARVO_FAKE_UNO_SCENARIO"]))
_record_path = os.environ["ZARVO_FAKE_UNO_RECORD"]
_record = {"events": []}


def _note(name, **data):
    data["event"] = name
    _record["events"].append(data)
    with open(_record_path, "w") as f:
        json.dump(_record, f)


def systemPathToFileUrl(path):
    return "file://" + path


class NoConnectException(Exception):
    pass


class Property:
    def __init__(self, name, attributes):
        self.Name = name
        self.Attributes = attributes


class PropertySetInfo:
    def __init__(self, names, readonly):
        self.Properties = [Property(n, 16 if n in readonly else 0) for n in names]


class Style:
    def __init__(self, props=None, readonly=(), failing=()):
        object.__setattr__(self, "_props", dict(props or {}))
        object.__setattr__(self, "_readonly", set(readonly))
        object.__setattr__(self, "_failing", set(failing))

    @property
    def PropertySetInfo(self):
        return PropertySetInfo(list(self._props), self._readonly)

    def getPropertyValue(self, name):
        return self._props[name]

    def setPropertyValue(self, name, value):
        if name in self._failing:
            raise RuntimeError("property cannot be set: " + name)
        if name in self._readonly:
            raise RuntimeError("read-only property set: " + name)
        self._props[name] = value

    def __getattr__(self, name):
        return self._props[name]

    def __setattr__(self, name, value):
        self.setPropertyValue(name, value)


class Family:
    def __init__(self, styles):
        self.styles = styles

    def getByName(self, name):
        return self.styles[name]

    def hasByName(self, name):
        return name in self.styles

    def insertByName(self, name, style):
        if name in self.styles:
            raise RuntimeError("style exists: " + name)
        self.styles[name] = style


class Families:
    def __init__(self, family):
        self.family = family

    def getByName(self, name):
        assert name == "PageStyles"
        return self.family


class Sheet:
    def __init__(self, visible, style):
        self.IsVisible = visible
        self.PageStyle = style


class Sheets:
    def __init__(self, sheets):
        self.sheets = sheets
        self.Count = len(sheets)

    def getByIndex(self, index):
        return self.sheets[index]


class Document:
    def __init__(self, spreadsheet):
        self.spreadsheet = spreadsheet
        styles = {}
        for name, props in _scenario["styles"].items():
            props = dict(props)
            readonly = props.pop("READONLY", [])
            styles[name] = Style(props, readonly)
        self.family = Family(styles)
        self.StyleFamilies = Families(self.family)
        self.Sheets = Sheets([Sheet(s["visible"], s["style"]) for s in _scenario["sheets"]])

    def supportsService(self, name):
        return self.spreadsheet and name == "com.sun.star.sheet.SpreadsheetDocument"

    def createInstance(self, name):
        assert name == "com.sun.star.style.PageStyle"
        # A new page style with default values; "new_style_failing" names properties it refuses.
        return Style({"Width": 0, "Height": 0, "IsLandscape": False, "PageScale": 0, "ScaleToPages": 0,
                      "ScaleToPagesX": 0, "ScaleToPagesY": 0}, failing=_scenario.get("new_style_failing", []))

    def storeToURL(self, url, props):
        styles = {name: dict(style._props) for name, style in self.family.styles.items()}
        sheets = [s.PageStyle for s in self.Sheets.sheets]
        _note("store", url=url, props={p.Name: p.Value for p in props}, styles=styles, sheets=sheets)
        if _scenario.get("store_fails"):
            raise RuntimeError("export failed")

    def close(self, ownership):
        _note("close", ownership=ownership)


class Desktop:
    def loadComponentFromURL(self, url, frame, flags, props):
        _note("load", url=url, frame=frame, flags=flags, props={p.Name: p.Value for p in props})
        load = _scenario.get("load", "ok")
        if load == "none":
            return None
        return Document(load == "ok")

    def terminate(self):
        _note("terminate")
        return True


class RemoteServiceManager:
    def createInstanceWithContext(self, name, context):
        assert name == "com.sun.star.frame.Desktop"
        return Desktop()


class RemoteContext:
    ServiceManager = RemoteServiceManager()


class Resolver:
    tries = 0

    def resolve(self, url):
        Resolver.tries += 1
        _note("resolve", url=url)
        if Resolver.tries <= _scenario.get("connect_failures", 0):
            raise NoConnectException("not yet listening")
        return RemoteContext()


class LocalServiceManager:
    def createInstanceWithContext(self, name, context):
        assert name == "com.sun.star.bridge.UnoUrlResolver"
        return Resolver()


class LocalContext:
    ServiceManager = LocalServiceManager()


def getComponentContext():
    return LocalContext()
