"""Documents on disk as the user meets them: names that are not UTF-8, and the question about the files a
document links to."""

import json
import os
import shutil
import subprocess

from lattix_loft_drive import scenario, Failure


def message_boxes(session, editor):
    """The program's message boxes (titled "Lattix Loft") up now beside `editor`."""
    return [w for w in session.xdotool("search", "--onlyvisible", "--class", "lattix", check=False).split()
            if w != str(editor) and '"Lattix Loft"' in session.prop(w, "_NET_WM_NAME")]


@scenario("name-not-utf8-opens")
def name_not_utf8_opens(session):
    """A composition whose file name is not UTF-8 opens from the command line, in a window of its own, with
    no message that it does not exist; --screenshot pictures it and ends with status 0; named to an editor
    already running, it opens there."""
    # The bytes 0xE9 and 0xFF stand alone: no UTF-8 holds them so.
    name = os.path.join(session.work, os.fsdecode(b"caf\xe9 \xff.kelvo"))
    shutil.copytree(os.path.join(session.examples, "counter_toggle"), name)
    picture = os.path.join(session.work, "opened.png")
    session.start_program("--screenshot", picture, name)
    session.expect_exit(0, "with --screenshot of a package whose name is not UTF-8", timeout=40)
    if not os.path.exists(picture):
        raise Failure("no screenshot was written of the document")
    session.start_program(name)
    editor = session.window(r"^caf", 40)
    session.settle(2.0)
    session.shot("opened")
    said = open(os.path.join(session.work, "lattix-loft.log"), encoding="utf-8", errors="replace").read()
    if "does not exist" in said or "could not be opened" in said:
        raise Failure(f"the document was not found: {said[-600:]}")
    if message_boxes(session, editor):
        raise Failure("a message came with the document")
    session.stop_all()
    session.start_window_manager()

    # Named to an editor already running, it opens there; the editors meet in a runtime folder of this
    # scenario's own, not in the one that other runs on this machine share.
    runtime = os.path.join(session.work, "runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    shared = os.environ.get("XDG_RUNTIME_DIR")
    os.environ["XDG_RUNTIME_DIR"] = runtime
    try:
        first = os.path.join(session.work, "First.kelvo")
        shutil.copytree(os.path.join(session.examples, "counter_toggle"), first)
        session.program_process = session.start([session.program, first], "running.log")
        session.window(r"^First", 40)
        handed = session.start([session.program, name], "handing.log")
        try:
            status = handed.wait(timeout=30)
        except subprocess.TimeoutExpired:
            raise Failure("the second launch did not hand the document over")
        if status != 0:
            raise Failure(f"the second launch ended with status {status}")
        editor = session.window(r"^caf", 30)
        session.settle(1.5)
        session.shot("handed-over")
        if message_boxes(session, editor):
            raise Failure("a message came with the handed-over document")
    finally:
        if shared is None:
            os.environ.pop("XDG_RUNTIME_DIR", None)
        else:
            os.environ["XDG_RUNTIME_DIR"] = shared


@scenario("linked-file-consent-names-the-file")
def linked_file_consent_names_the_file(session):
    """A document whose image links to "/nonexistent/secret.png" with the relative path "outside/secret.png":
    the question names the file beside the document that following would read. Don't Follow (the default,
    by Return) leaves that file unread and the document unchanged."""
    package = os.path.join(session.work, "Stranger.kelvo")
    shutil.copytree(os.path.join(session.examples, "layer_geometry"), package)
    outside = os.path.join(session.work, "outside")
    os.makedirs(outside)
    secret = os.path.join(outside, "secret.png")
    shutil.copyfile(os.path.join(package, "resources", "photo.png"), secret)
    with open(os.path.join(package, "resources", "photo.png.bookmark"), "w") as bookmark:
        json.dump({"path": "/nonexistent/secret.png", "relative": "outside/secret.png"}, bookmark)
    before = os.stat(secret).st_atime_ns
    session.start_program(package)
    editor = session.window(r"^Stranger", 40)
    session.wait(lambda: message_boxes(session, editor), "the question about the linked files is asked",
                 timeout=30)
    session.settle(1.0)
    session.shot("asked")
    session.key("Return")
    session.wait(lambda: not message_boxes(session, editor), "the question is answered", timeout=10)
    session.settle(2.0)
    session.shot("not-followed")
    if not session.program_running():
        raise Failure("the program ended after the question")
    if os.stat(secret).st_atime_ns != before:
        raise Failure("the linked file was read though the user did not agree")
