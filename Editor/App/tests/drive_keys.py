"""Keys and windows: what the application's and the viewer's keys open and close, from which window, and
which window has the keyboard afterwards; and the start's autosave question put aside.

Scenarios for lattix_loft_drive.py, which imports this module and runs them as it runs its own."""

import os
import signal

from lattix_loft_drive import (Failure, empty_graph_point, index_in_stacking, insert_counter, new_composition,
                               scenario, viewer_window, write_system_bundle)

# The window titles, as the window manager reads them.
PREFERENCES = r"^General$"
DOCUMENTATION = r"^Documentation|^Lattix Loft Documentation"
DOCUMENT_INFO = r" Info$"
WELCOME = r"^Welcome to Lattix Loft$"
OPEN_DIALOG = r"^Open"


def active(session):
    text = session.xdotool("getactivewindow", check=False).strip()
    return int(text) if text.isdigit() else None


def with_documentation_pages(session):
    """The documentation window shows its pages, not the notice a root run without the web engine's sandbox
    shows instead (see documentation-as-root)."""
    environment = session.environment
    session.environment = lambda: dict(environment(), QTWEBENGINE_DISABLE_SANDBOX="1")


def in_front_with_keyboard(session, window, what, above=()):
    """The window is the active one and stays so once the windows it came from have settled, stacked above
    each of `above`."""
    session.wait(lambda: active(session) == window, f"{what} is the active window")
    session.settle(1.0)
    if active(session) != window:
        raise Failure(f"{what} lost the keyboard to window {active(session)} after it came up")
    for other in above:
        if other in session.stacking() and index_in_stacking(session, window) < index_in_stacking(session, other):
            raise Failure(f"{what} came up behind window 0x{other:x}")


def opened_by_key(session, keys, title, what, above=(), timeout=20):
    session.key(keys)
    window = session.window(title, timeout)
    in_front_with_keyboard(session, window, what, above)
    return window


def closes(session, window, title, keys, what):
    session.key(keys)
    session.wait(lambda: window not in session.windows(title), f"{keys} closes {what}")


def click_in_viewer(session, viewer):
    vx, vy, vw, vh = session.geometry(viewer)
    # Off the point first: xdotool's synchronous move to where the pointer already is waits for a motion
    # that never comes.
    session.xdotool("mousemove", vx + vw // 2, vy + vh - 40)
    session.click(vx + vw // 2, vy + vh - 20)
    session.wait(lambda: active(session) == viewer, "the click on the prototype activates the viewer window")


def start_on_tap_button(session):
    session.start_program(os.path.join(session.examples, "tap_button"))
    editor = session.window(r"^tap_button", 40)
    viewer = viewer_window(session)
    session.settle(3.0)
    return editor, viewer


def collapsed(session, viewer, expanded):
    _, _, w, h = session.geometry(viewer)
    return w < expanded[2] and h < expanded[3]


def near(a, b):
    return all(abs(x - y) <= 2 for x, y in zip(a, b))


@scenario("viewer-close-keys")
def viewer_close_keys(session):
    """Ctrl+W with the viewer window active closes the viewer window as the window manager's close (Alt+F4)
    does: the viewer collapses into its corner, the document stays open, and the editor window takes the
    keyboard. In full screen neither Ctrl+W nor Mini Viewer (Ctrl+Alt+F, whose item is off there) does
    anything: leaving full screen gives the expanded viewer its corner back."""
    editor, viewer = start_on_tap_button(session)
    expanded = session.geometry(viewer)
    for keys in ("ctrl+w", "alt+F4"):
        click_in_viewer(session, viewer)
        session.key(keys)
        session.wait(lambda: collapsed(session, viewer, expanded), f"{keys} in the viewer collapses it")
        session.shot(f"collapsed-by-{keys}")
        if not session.program_running() or editor not in session.windows(r"^tap_button"):
            raise Failure(f"{keys} in the viewer closed the document")
        if viewer not in session.windows(r"^Viewer"):
            raise Failure(f"{keys} in the viewer closed the viewer window")
        session.wait(lambda: active(session) == editor, f"the editor window has the keyboard after {keys}")
        # A click on the mini viewer expands it again.
        vx, vy, vw, vh = session.geometry(viewer)
        session.click(vx + vw // 2, vy + vh // 2)
        session.wait(lambda: near(session.geometry(viewer), expanded), "a click expands the mini viewer again")
        session.settle(0.5)

    click_in_viewer(session, viewer)
    session.key("ctrl+shift+f")
    screen = (0, 0, 1600, 1000)
    session.wait(lambda: session.geometry(viewer) == screen, "the full-screen viewer takes the screen")
    session.settle(1.0)
    for keys in ("ctrl+alt+f", "ctrl+w"):
        session.key(keys)
        session.settle(1.0)
        if session.geometry(viewer) != screen:
            raise Failure(f"{keys} in the full-screen viewer changed it to {session.geometry(viewer)}")
        if not session.program_running() or editor not in session.windows(r"^tap_button"):
            raise Failure(f"{keys} in the full-screen viewer closed the document")
    session.shot("fullscreen-after-keys")
    session.key("ctrl+shift+f")
    session.wait(lambda: near(session.geometry(viewer), expanded),
                 "the viewer, still expanded, is back in its corner after full screen")
    session.shot("back-expanded")


@scenario("windows-from-viewer-in-front")
def windows_from_viewer_in_front(session):
    """After a click on the prototype, Ctrl+, (Preferences), Ctrl+I (Document Info) and F1 (the
    documentation) each come up in front of the editor window with the keyboard, and keep it while the
    viewer gives it up: each time, twice over."""
    with_documentation_pages(session)
    editor, viewer = start_on_tap_button(session)
    for round_ in range(2):
        for keys, title, close, what in (("ctrl+comma", PREFERENCES, "Escape", "Preferences"),
                                         ("ctrl+i", DOCUMENT_INFO, "alt+F4", "Document Info"),
                                         ("F1", DOCUMENTATION, "ctrl+w", "the documentation window")):
            click_in_viewer(session, viewer)
            window = opened_by_key(session, keys, title, f"{what} opened from the viewer", above=(editor, viewer))
            session.shot(f"{keys}-{round_}")
            closes(session, window, title, close, what)
            if not session.program_running() or editor not in session.windows(r"^tap_button"):
                raise Failure(f"closing {what} closed the document")


@scenario("application-keys-from-welcome")
def application_keys_from_welcome(session):
    """With only the welcome window open, the application's keys work: Ctrl+, opens Preferences, F1 the
    documentation, Ctrl+O the open dialog and Ctrl+N a new composition, each in front with the keyboard; the
    welcome window's menu button reaches About and Preferences with the mouse, and Ctrl+Q ends the program."""
    with_documentation_pages(session)
    session.start_program()
    welcome = session.window(WELCOME, 30)
    session.settle(1.0)
    in_front_with_keyboard(session, welcome, "the welcome window")

    def from_welcome(keys, title, what, close):
        session.xdotool("windowactivate", "--sync", welcome)
        window = opened_by_key(session, keys, title, what, above=(welcome,))
        session.shot(keys)
        closes(session, window, title, close, what)

    from_welcome("ctrl+comma", PREFERENCES, "Preferences from the welcome window", "Escape")
    from_welcome("F1", DOCUMENTATION, "the documentation from the welcome window", "ctrl+w")
    from_welcome("ctrl+o", OPEN_DIALOG, "the open dialog from the welcome window", "Escape")

    # The menu button in the welcome window's top left corner: About, then Preferences.
    def from_menu(letter, what):
        session.xdotool("windowactivate", "--sync", welcome)
        x, y, _, _ = session.geometry(welcome)
        before = set(session.windows(r"."))
        # xdotool reports the client's top 20 pixels below where it is drawn, as new_composition's points take it.
        session.click(x + 25, y + 3)
        session.settle(0.5)
        session.shot(f"menu-{letter}")
        session.key(letter)
        session.wait(lambda: [w for w in session.windows(r".") if w not in before and w != welcome],
                     f"the welcome window's menu opens {what}")
        window = [w for w in session.windows(r".") if w not in before and w != welcome][0]
        in_front_with_keyboard(session, window, what, above=(welcome,))
        session.shot(what)
        session.key("ctrl+w")
        session.wait(lambda: window not in session.windows(r"."), f"Ctrl+W closes {what}")

    from_menu("a", "About")
    from_menu("p", "Preferences")

    session.xdotool("windowactivate", "--sync", welcome)
    untitled = opened_by_key(session, "ctrl+n", r"^Untitled", "a new composition from the welcome window")
    session.settle(1.5)
    session.shot("ctrl+n")
    closes(session, untitled, r"^Untitled", "ctrl+w", "the new composition")
    welcome = session.window(WELCOME, 20)
    session.xdotool("windowactivate", "--sync", welcome)
    session.key("ctrl+q")
    session.expect_exit(0, "after Ctrl+Q in the welcome window")


@scenario("application-keys-from-other-windows")
def application_keys_from_other_windows(session):
    """The application's keys work in a system bundle's window, in Preferences and in the documentation
    window: Ctrl+, Preferences, F1 the documentation, Ctrl+O the open dialog, Ctrl+N a new composition, each
    in front with the keyboard, and Ctrl+Q ends the program."""
    with_documentation_pages(session)
    bundle = write_system_bundle(session, "Kit")
    session.start_program(bundle)
    system = session.window(r"^Kit", 30)
    session.settle(1.5)
    in_front_with_keyboard(session, system, "the system window")

    preferences = opened_by_key(session, "ctrl+comma", PREFERENCES, "Preferences from the system window",
                                above=(system,))
    documentation = opened_by_key(session, "F1", DOCUMENTATION, "the documentation from Preferences",
                                  above=(system, preferences))
    session.shot("documentation-from-preferences")
    preferences = opened_by_key(session, "ctrl+comma", PREFERENCES, "Preferences from the documentation",
                                above=(documentation,))
    dialog = opened_by_key(session, "ctrl+o", OPEN_DIALOG, "the open dialog from Preferences")
    closes(session, dialog, OPEN_DIALOG, "Escape", "the open dialog")
    closes(session, preferences, PREFERENCES, "Escape", "Preferences")

    session.xdotool("windowactivate", "--sync", documentation)
    dialog = opened_by_key(session, "ctrl+o", OPEN_DIALOG, "the open dialog from the documentation")
    closes(session, dialog, OPEN_DIALOG, "Escape", "the open dialog")
    session.xdotool("windowactivate", "--sync", system)
    dialog = opened_by_key(session, "ctrl+o", OPEN_DIALOG, "the open dialog from the system window")
    closes(session, dialog, OPEN_DIALOG, "Escape", "the open dialog")

    session.xdotool("windowactivate", "--sync", system)
    first = opened_by_key(session, "ctrl+n", r"^Untitled", "a new composition from the system window",
                          above=(system,))
    session.settle(1.5)
    session.xdotool("windowactivate", "--sync", documentation)
    in_front_with_keyboard(session, documentation, "the documentation window, activated")
    session.key("ctrl+n")
    session.wait(lambda: [w for w in session.windows(r"^Untitled") if w != first],
                 "Ctrl+N in the documentation makes a second composition")
    second = [w for w in session.windows(r"^Untitled") if w != first][0]
    in_front_with_keyboard(session, second, "a new composition from the documentation", above=(documentation,))
    session.shot("second-composition")

    session.xdotool("windowactivate", "--sync", documentation)
    in_front_with_keyboard(session, documentation, "the documentation window, activated again")
    session.key("ctrl+q")
    session.expect_exit(0, "after Ctrl+Q in the documentation window (the compositions were not edited)")


@scenario("autosave-offer-dismissed")
def autosave_offer_dismissed(session):
    """The start's offer of the changes a run left ("... has changes that were not saved ...", Restore or
    Discard) put aside with Escape, and at the next start with Alt+F4, restores nothing and keeps the
    autosave: the welcome window comes as at any start without documents, and the next start offers the
    changes again."""
    editor = new_composition(session)
    viewer = viewer_window(session)
    point = empty_graph_point(session, editor, viewer)
    insert_counter(session, (point[0], point[1] - 300))
    os.kill(session.program_process.pid, signal.SIGTERM)
    session.expect_exit(0, "on SIGTERM after an edit")
    autosaves = os.path.join(session.environment()["XDG_DATA_HOME"], "lattix-loft", "Autosave")

    def autosaved():
        return sorted(n for n in os.listdir(autosaves) if not n.startswith(".")) if os.path.isdir(autosaves) else []

    kept = autosaved()
    if len(kept) != 2:
        raise Failure(f"SIGTERM left {kept} in the autosave folder, not the edit and its record")

    def offer():
        # Found by its shown title (_NET_WM_NAME): the message box leaves WM_NAME empty.
        for window in session.xdotool("search", "--onlyvisible", "--class", "lattix", check=False).split():
            if '"Lattix Loft"' in session.prop(window, "_NET_WM_NAME"):
                return int(window)
        return None

    for keys in ("Escape", "alt+F4"):
        session.start_program()
        session.wait(lambda: offer() is not None, "the autosave is offered", timeout=30)
        box = offer()
        session.settle(1.0)
        session.xdotool("windowactivate", "--sync", box, check=False)
        session.shot(f"offer-before-{keys}")
        session.key(keys)
        session.wait(lambda: offer() is None, f"{keys} puts the offer aside")
        session.window(WELCOME, 20)
        session.settle(1.0)
        session.shot(f"welcome-after-{keys}")
        if session.windows(r"^Untitled"):
            raise Failure(f"the offer put aside with {keys} restored the changes")
        if autosaved() != kept:
            raise Failure(f"the offer put aside with {keys} left {autosaved()} in the autosave folder, not {kept}")
        os.kill(session.program_process.pid, signal.SIGTERM)
        session.expect_exit(0, "on SIGTERM in the welcome window")
        if autosaved() != kept:
            raise Failure(f"the run after {keys} left {autosaved()} in the autosave folder, not {kept}")
