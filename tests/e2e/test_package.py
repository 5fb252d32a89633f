"""The Debian package, end to end: built from this build, checked (contents,
metadata, lintian, desktop-file-validate, appstreamcli), installed with dpkg,
the address written with the installed tool, the installed shell run by an
unprivileged user of its own under Xvfb, then purged. The machine is left as
it was, also when a step fails: every step that changes it registers its undo
first. Needs root (dpkg, useradd); skipped otherwise, and when the package is
already installed on this machine (it would not be ours to remove)."""

import fcntl
import json
import os
import pwd
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from shellharness import (HERE, PROGRAM_DIR, SYSTEM_PYTHON, ShellTestCase, wait_until,
                          web_processes)

BUILD = PROGRAM_DIR.parent
PACKAGE = "station-shell"
INSTALL_DIR = Path("/opt/station-shell")
CONFFILE = Path("/etc/station-shell/WebView2Setting")
LOCK = Path("/run/lock/station-shell-package-test.lock")


def run(*args, check=True, **kwargs):
    result = subprocess.run(args, capture_output=True, text=True, timeout=600, **kwargs)
    if check and result.returncode != 0:
        raise AssertionError(f"{' '.join(map(str, args))} failed ({result.returncode}):\n"
                             f"{result.stdout[-3000:]}\n{result.stderr[-3000:]}")
    return result


def installed(package):
    result = run("dpkg-query", "-W", "-f=${Status}", package, check=False)
    return result.returncode == 0 and "installed" in result.stdout.split()


def files_under(folder):
    return {str(p) for p in Path(folder).rglob("*")} | {str(folder)} if Path(folder).exists() else set()


@unittest.skipUnless(os.geteuid() == 0, "installing a package needs root")
@unittest.skipUnless(shutil.which("dpkg") and shutil.which("useradd"), "not a Debian system")
class PackageTest(ShellTestCase):

    def setUp(self):
        super().setUp()
        # One package test at a time on a machine (dpkg has one database).
        LOCK.parent.mkdir(parents=True, exist_ok=True)
        self._lock = open(LOCK, "w")
        fcntl.flock(self._lock, fcntl.LOCK_EX)
        self.addCleanup(self._lock.close)
        if installed(PACKAGE):
            self.skipTest("station-shell is installed on this machine already")

    # -- steps ------------------------------------------------------------------------

    def build_package(self):
        run("cmake", "--build", str(BUILD), "--target", "package")
        version = run(str(PROGRAM_DIR / "station-shell"), "--version").stdout.split()[-1]
        deb = BUILD / f"{PACKAGE}_{version}_amd64.deb"
        self.assertTrue(deb.exists(), f"no {deb.name}")
        return deb, version

    def check_package(self, deb, version):
        fields = {key: run("dpkg-deb", "-f", str(deb), key).stdout.strip()
                  for key in ("Package", "Version", "Architecture", "Depends", "Recommends")}
        self.assertEqual(fields["Package"], PACKAGE)
        self.assertEqual(fields["Version"], version)
        self.assertEqual(fields["Architecture"], "amd64")
        depends = fields["Depends"]
        # computed from the binaries, and the font the shell's own texts need
        for needed in ("libwebkit2gtk-4.1-0", "libgtk-3-0", "libspeechd2", "fonts-wqy-zenhei",
                       "openbox"):
            self.assertIn(needed, depends)
        self.assertIn("speech-dispatcher", fields["Recommends"])

        listing = run("dpkg-deb", "-c", str(deb)).stdout
        paths = {line.split()[5].lstrip(".") for line in listing.splitlines()}
        links = dict(re.findall(r"\.(\S+) -> (\S+)", listing))
        app_id = self.app_id(paths)
        for path in ("/opt/station-shell/station-shell",
                     "/opt/station-shell/station-shell-config",
                     "/opt/station-shell/station-shell-session",
                     "/opt/station-shell/openbox-rc.xml",
                     "/usr/share/xsessions/station-shell.desktop",
                     "/opt/station-shell/CustomCache/EBWebView/WebView2Loader64.so",
                     "/opt/station-shell/CustomCache/EBWebView/webprocess/StationShellWebProcess.so",
                     "/opt/station-shell/CustomCache/EBWebView/Crashpresd/logo.png",
                     str(CONFFILE),
                     f"/usr/share/applications/{app_id}.desktop",
                     f"/usr/share/metainfo/{app_id}.metainfo.xml",
                     f"/usr/share/icons/hicolor/scalable/apps/{app_id}.svg",
                     f"/usr/share/icons/hicolor/48x48/apps/{app_id}.png",
                     f"/usr/share/icons/hicolor/256x256/apps/{app_id}.png",
                     "/usr/share/doc/station-shell/copyright"):
            self.assertIn(path, paths)
        self.assertNotIn("/opt/station-shell/station-shell-headless", paths)  # a test program
        # the program folder's user-data folder is read-only, for root too
        self.assertRegex(listing, r"(?m)^dr-xr-xr-x .* \./opt/station-shell/CustomCache/$")
        self.assertEqual(links, {
            "/opt/station-shell/CustomCache/EBWebView/WebView2Setting": str(CONFFILE),
            "/usr/bin/station-shell": "/opt/station-shell/station-shell",
            "/usr/bin/station-shell-config": "/opt/station-shell/station-shell-config"})

        control = Path(tempfile.mkdtemp(dir=self.tmp))
        run("dpkg-deb", "-e", str(deb), str(control))
        self.assertEqual((control / "conffiles").read_text().split(), [str(CONFFILE)])

        lintian = run("lintian", "--fail-on", "error", str(deb), check=False)
        (self.artifacts / "lintian.txt").write_text(lintian.stdout + lintian.stderr)
        self.assertEqual(lintian.returncode, 0, lintian.stdout)
        self.assertNotRegex(lintian.stdout, r"(?m)^E: ")

        tree = Path(tempfile.mkdtemp(dir=self.tmp))
        run("dpkg-deb", "-x", str(deb), str(tree))
        run("desktop-file-validate", str(tree / f"usr/share/applications/{app_id}.desktop"))
        run("appstreamcli", "validate", "--no-net",
            str(tree / f"usr/share/metainfo/{app_id}.metainfo.xml"))
        session = tree / "usr/share/xsessions/station-shell.desktop"
        run("desktop-file-validate", str(session))
        self.assertIn("\nExec=/opt/station-shell/station-shell-session\n",
                      session.read_text(encoding="utf-8"))
        desktop = (tree / f"usr/share/applications/{app_id}.desktop").read_text(encoding="utf-8")
        self.assertIn("\nName=检测站收费系统\n", desktop)
        self.assertIn(f"\nIcon={app_id}\n", desktop)
        self.assertIn(f"\nStartupWMClass={app_id}\n", desktop)
        return app_id

    @staticmethod
    def app_id(paths):
        for path in paths:
            match = re.fullmatch(r"/usr/share/applications/(.+)\.desktop", path)
            if match:
                return match.group(1)
        raise AssertionError("the package has no menu entry")

    def install(self, deb):
        self.addCleanup(self.purge_if_installed)
        if run("dpkg", "-i", str(deb), check=False).returncode != 0:
            # Dependencies missing: let apt bring them (set-up installs them all anyway).
            run("apt-get", "install", "-f", "-y", env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
        self.assertTrue(installed(PACKAGE))

    def purge_if_installed(self):
        if installed(PACKAGE) or run("dpkg-query", "-W", PACKAGE, check=False).returncode == 0:
            run("dpkg", "--purge", PACKAGE, check=False)

    def make_user(self, number):
        name = f"shelltest{os.getpid()}n{number}"
        run("useradd", "--create-home", "--shell", "/bin/sh", "--user-group", name)
        self.addCleanup(self.remove_user, name)
        return pwd.getpwnam(name)

    def remove_user(self, name):
        # Whatever the user's session left (the speech service it spawned, a bus).
        for _ in range(20):
            pids = run("pgrep", "-u", name, check=False).stdout.split()
            if not pids:
                break
            for pid in pids:
                try:
                    os.kill(int(pid), signal.SIGKILL)
                except ProcessLookupError:
                    pass
            time.sleep(0.2)
        run("userdel", "--remove", "--force", name, check=False)

    def start_as(self, user, name):
        runtime = Path(user.pw_dir) / "runtime"
        runtime.mkdir(mode=0o700)
        os.chown(runtime, user.pw_uid, user.pw_gid)
        out = open(self.artifacts / f"{name}.out.txt", "wb")
        self.addCleanup(out.close)
        environment = {"DISPLAY": self.display.name, "HOME": user.pw_dir, "USER": user.pw_name,
                       "LOGNAME": user.pw_name, "PATH": "/usr/bin:/bin",
                       "XDG_RUNTIME_DIR": str(runtime), "LANG": "C.UTF-8", "NO_AT_BRIDGE": "1"}
        proc = subprocess.Popen(
            ["runuser", "-u", user.pw_name, "--", "env", "-i",
             *[f"{k}={v}" for k, v in environment.items()], "station-shell"],
            cwd="/", stdout=out, stderr=subprocess.STDOUT, start_new_session=True)
        self.addCleanup(self.stop_session, proc)
        return proc

    @staticmethod
    def stop_session(proc):
        if proc.poll() is None:
            try:
                os.killpg(proc.pid, signal.SIGTERM)
                proc.wait(10)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                try:
                    os.killpg(proc.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                proc.wait()

    def shell_pid(self, user):
        def find():
            pids = run("pgrep", "-u", user.pw_name, "-x", "station-shell", check=False).stdout.split()
            return int(pids[0]) if pids else None
        return wait_until(find, 20, what="the installed shell's process")

    def show_launcher(self, app_id):
        """The menu entry as a launcher shows it; returns what it found."""
        proc = subprocess.Popen([SYSTEM_PYTHON, str(HERE / "launcher_entry.py"), f"{app_id}.desktop"],
                                env=self.display.env(NO_AT_BRIDGE="1"), stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, text=True, start_new_session=True)
        self.addCleanup(self.stop_session, proc)
        found = json.loads(proc.stdout.readline() or "{}")
        wait_until(lambda: self.display.windows(pid=proc.pid), 20, what="the launcher window")
        time.sleep(1)  # the icon is drawn after the window maps
        self.screenshot("menu-entry")
        self.stop_session(proc)
        proc.stdout.close()
        return found

    # -- the test -----------------------------------------------------------------------

    def test_install_run_as_a_user_and_purge(self):
        opt_before = files_under("/opt")
        deb, version = self.build_package()
        app_id = self.check_package(deb, version)

        self.install(deb)
        package_files = set(run("dpkg", "-L", PACKAGE).stdout.split())
        self.assertTrue(CONFFILE.exists())
        for tool in ("station-shell", "station-shell-config"):
            self.assertEqual(run(tool, "--version").stdout.strip(), f"{tool} {version}")

        launcher = self.show_launcher(app_id)
        self.assertEqual(launcher.get("name"), "检测站收费系统")
        self.assertRegex(launcher.get("file") or "",
                         rf"^/usr/share/icons/hicolor/[^/]+/apps/{re.escape(app_id)}\.(png|svg)$")

        # The deployer writes the address with the installed tool; the rest of the
        # conffile stays as shipped.
        server = self.start_server()
        shipped = CONFFILE.read_text(encoding="utf-8")
        run("station-shell-config", "set-address", server.origin + "/tolls/e2e/main.html")
        written = CONFFILE.read_text(encoding="utf-8")
        self.assertNotIn(server.origin, written)
        self.assertEqual([l for l in written.splitlines() if not re.match(r"bul?=", l)],
                         [l for l in shipped.splitlines() if not re.match(r"bul?=", l)])
        self.assertEqual(run("station-shell-config", "check").stdout.strip(), "ok")

        # A user of the desk who cannot write the program folder.
        user = self.make_user(1)
        planted = Path(user.pw_dir) / "planted.txt"
        planted.write_text("the desk user's own file", encoding="utf-8")
        proc = self.start_as(user, "installed-shell")
        self.wait_ready(server)
        pid = self.shell_pid(user)
        window = wait_until(lambda: max(self.display.windows(pid=pid), default=None,
                                        key=lambda w: self.display.geometry(w)[2]),
                            20, what="the installed shell's window")
        self.wait_page_shown(window)
        self.screenshot("installed-shell")
        # The web processes run in the sandbox, without the user's home.
        for renderer in wait_until(lambda: web_processes(pid), 20, what="a web process"):
            self.assertFalse(Path(f"/proc/{renderer}/root{planted}").exists())
        wm_class = self.display.run("xprop", "-id", str(window), "WM_CLASS")
        self.assertEqual(re.findall(r'"([^"]*)"', wm_class), [app_id, app_id])
        self.assertEqual(launcher.get("wmclass"), app_id)

        data = Path(user.pw_dir) / ".cache/station-shell/optstation-shell"
        wait_until(lambda: (data / "WebKit").is_dir(), 20, what="the browser data folder")
        self.assertEqual(data.stat().st_uid, user.pw_uid)
        self.assertEqual(data.stat().st_mode & 0o777, 0o700)
        self.assertEqual(files_under("/opt") - opt_before - package_files, set())

        # A second user of the same desk runs a copy of their own alongside.
        other = self.make_user(2)
        other_proc = self.start_as(other, "installed-shell-2")
        wait_until(lambda: len(server.events("ready")) >= 2, 60, what="the second user's page")
        self.shell_pid(other)
        other_data = Path(other.pw_dir) / ".cache/station-shell/optstation-shell"
        wait_until(lambda: (other_data / "WebKit").is_dir(), 20,
                   what="the second user's browser data folder")
        self.assertIsNone(proc.poll(), "the first user's shell ended")
        self.assertEqual(files_under("/opt") - opt_before - package_files, set())
        self.stop_session(other_proc)

        self.stop_session(proc)
        log = (self.artifacts / "installed-shell.out.txt").read_text(errors="replace")
        lines = [l for l in log.splitlines() if "station-shell-" in l]
        self.assertTrue(any("start: version" in l and "the user's cache" in l for l in lines), log)
        self.assertTrue(any(l.endswith("web-sandbox: on") for l in lines), log)
        # What the package installs passes the program folder's rule: settings,
        # runtime module, extension and assets are all taken.
        self.assertFalse([l for l in lines if "-untrusted:" in l], log)
        for line in lines:
            self.assertNotIn("127.0.0.1", line)

        run("dpkg", "--purge", PACKAGE)
        self.assertFalse(installed(PACKAGE))
        left = [path for path in package_files if os.path.lexists(path) and not os.path.isdir(path)]
        self.assertEqual(left, [])
        for folder in (INSTALL_DIR, CONFFILE.parent):
            self.assertFalse(folder.exists(), folder)
        self.assertEqual(files_under("/opt"), opt_before)


if __name__ == "__main__":
    unittest.main()
