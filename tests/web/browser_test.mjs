// The page in a real browser (the machine's Chromium, headless), against the native tool:
//
//   node browser_test.mjs PAGE.html NATIVE_MAP220 SOURCE_DIR WORK_DIR
//
// From file:// and from a static server on 127.0.0.1: every example, fixture, real map and
// map-pass fuzz input through map220.convert, and the examples and a few real maps through the
// form as a person uses it (files set on the file input, the downloads read back), each compared
// byte for byte with what the native tool writes with the same options, notes included (worded
// for the page's choices: no option names), and each note's whole list of line numbers, through
// map220.convert and through the form's copy buttons, with the tool's --report. The form's batch
// comes out as one .zip (read back with unzip) holding each map's download byte for byte. Then
// the page's own promises: no network request,
// labelled controls, readable at 200 % zoom, and a 100 MB map whose progress moves and which
// comes out as the tool's bytes; its time against the native tool on one processor and the renderer's peak memory are printed, and held to 3 times
// the tool's time and 6 times the map's size only when MAP220_WEB_BENCH is 1 (bench/web_bench.sh),
// since a test on a busy machine is no measure of speed. The screenshot for the documentation is taken on the way (MAP220_SCREENSHOT names
// where it goes besides WORK_DIR). Exits with 77 when Chromium is not there.
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import puppeteer from "puppeteer-core";

const [page_path, native_tool, source_dir, work_dir] = process.argv.slice(2).map((arg) => path.resolve(arg));
if (process.argv.length < 6) {
  console.error("usage: node browser_test.mjs PAGE.html NATIVE_MAP220 SOURCE_DIR WORK_DIR");
  process.exit(2);
}
const skipped_code = 77;

// The choices of the page and the tool's options for them.
const choice_cases = [
  { name: "plain", options: { keepAlignment: false }, args: [] },
  { name: "keep alignment", options: { keepAlignment: true }, args: ["--keep-alignment"] },
  { name: "to Valve 220", options: { keepAlignment: false, to: "valve220" },
    args: ["--to", "valve220"] },
  { name: "to standard, keep alignment", options: { keepAlignment: true, to: "standard" },
    args: ["--keep-alignment", "--to", "standard"] },
  { name: "whole numbers", options: { keepAlignment: true, wholeNumbers: true },
    args: ["--keep-alignment", "--whole-numbers"] },
  { name: "to standard, whole numbers", options: { keepAlignment: false, to: "standard", wholeNumbers: true },
    args: ["--to", "standard", "--whole-numbers"] },
];
const available_cases = choice_cases;

let failures = 0;
let checks = 0;
function check(condition, what) {
  checks += 1;
  if (!condition) {
    failures += 1;
    console.error("FAIL: " + what);
  }
}

function find_chromium() {
  if (process.env.CHROMIUM) {
    return process.env.CHROMIUM;
  }
  for (const name of ["chromium", "chromium-browser"]) {
    const found = spawnSync("sh", ["-c", "command -v " + name], { encoding: "utf8" });
    if (found.status === 0 && found.stdout.trim()) {
      return found.stdout.trim();
    }
  }
  return null;
}

function list_maps(folder, all_files) {
  const dir = path.join(source_dir, folder);
  return fs.readdirSync(dir)
    .filter((name) => all_files || name.endsWith(".map"))
    .sort()
    .map((name) => path.join(dir, name));
}

// The page words the tool's notes for its own choices where the command line names options.
const page_words = [
  ["--keep-alignment", "\"Keep textures where they are\""],
  ["--to valve220 or --to standard", "Valve 220 or Standard as the target layout"],
];
function as_page_notes(notes) {
  return notes.map((note) =>
    page_words.reduce((text, [option, choice]) => text.split(option).join(choice), note));
}

// What the native tool writes for input with args: the output's bytes, its stderr lines, and
// those lines as the page words them.
const native_dir = fs.mkdtempSync(path.join(work_dir, "native-"));
function run_native(input, args) {
  const output = path.join(native_dir, "out.map");
  fs.rmSync(output, { force: true });
  const run = spawnSync(native_tool, [...args, input, output], { encoding: "buffer" });
  const notes = run.stderr.toString("utf8").split("\n").filter((line) => line !== "");
  return { ok: run.status === 0, output: run.status === 0 ? fs.readFileSync(output) : null, notes,
           page_notes: as_page_notes(notes) };
}

// The tool's --report for input with args, as the page words its notes: for each note that counts
// faces, the note's text and the line numbers it counts.
function run_native_report(input, args) {
  const output = path.join(native_dir, "out.map");
  const report = path.join(native_dir, "report.txt");
  fs.rmSync(report, { force: true });
  const run = spawnSync(native_tool, [...args, "--report", report, input, output]);
  const lists = new Map();
  if (run.status !== 0) {
    return lists;
  }
  const lines = fs.readFileSync(report, "utf8").split("\n");
  check(lines[0] === "== " + input, "the report of " + input + " begins with " + lines[0]);
  for (let i = 1; i + 1 < lines.length; i += 2) {
    lists.set(as_page_notes([lines[i]])[0], lines[i + 1]);
  }
  return lists;
}

// For each of the notes (the page's words), the report's list of line numbers, or null.
function expected_lists(page_notes, report) {
  return page_notes.map((note) => report.get(note) ?? null);
}

function same_bytes(a, b) {
  return a !== null && b !== null && Buffer.compare(Buffer.from(a), Buffer.from(b)) === 0;
}

// Serves the page, and nothing else, on 127.0.0.1; every request is kept.
async function start_server() {
  const requests = [];
  const page_bytes = fs.readFileSync(page_path);
  const server = http.createServer((request, response) => {
    requests.push(request.url);
    if (request.url === "/map220.html") {
      response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
      response.end(page_bytes);
    } else {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { server, requests, url: `http://127.0.0.1:${server.address().port}/map220.html` };
}

// Opens the page and keeps every request it and its worker make.
async function open_page(context, url) {
  const page = await context.newPage();
  const requests = [];
  page.on("request", (request) => requests.push(request.url()));
  page.on("pageerror", (error) => check(false, "the page threw: " + error.message));
  await page.goto(url, { waitUntil: "load" });
  return { page, requests };
}

async function convert_in_page(page, bytes, options) {
  const result = await page.evaluate(async (text, choices) => {
    const binary = atob(text);
    const input = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) {
      input[i] = binary.charCodeAt(i);
    }
    const converted = await map220.convert(input, choices);
    let out = "";
    for (let i = 0; i < converted.output.length; i += 0x8000) {
      out += String.fromCharCode.apply(null, converted.output.subarray(i, i + 0x8000));
    }
    return { ok: converted.ok, notes: converted.notes, lines: converted.lines, output: btoa(out),
             layout: converted.layout };
  }, Buffer.from(bytes).toString("base64"), options);
  result.output = Buffer.from(result.output, "base64");
  return result;
}

// Every input through map220.convert with every available choice, against the native tool: the
// bytes, the notes, and each note's list of line numbers against the tool's --report.
let lists_compared = 0;
let zips_compared = 0;
async function compare_api(page, inputs, label) {
  let compared = 0;
  for (const input of inputs) {
    const bytes = fs.readFileSync(input);
    for (const choice of available_cases) {
      const want = run_native(input, choice.args);
      const got = await convert_in_page(page, bytes, choice.options);
      const what = `${label} map220.convert ${path.relative(source_dir, input)} (${choice.name})`;
      check(got.ok === want.ok, what + ": ok " + got.ok + ", the tool's status says " + want.ok);
      if (want.ok) {
        check(same_bytes(got.output, want.output), what + ": not the tool's bytes");
        check(JSON.stringify(got.notes) === JSON.stringify(want.page_notes),
              what + ": notes " + JSON.stringify(got.notes) + ", the tool's in the page's words " +
              JSON.stringify(want.page_notes));
        check(got.notes.every((note) => !note.includes("--")),
              what + ": a note names an option of the command line: " + JSON.stringify(got.notes));
        const report = run_native_report(input, choice.args);
        const lists = expected_lists(want.page_notes, report);
        check(JSON.stringify(got.lines) === JSON.stringify(lists),
              what + ": lists of line numbers " + JSON.stringify(got.lines).slice(0, 300) +
              ", the tool's --report " + JSON.stringify(lists).slice(0, 300));
        check(lists.filter((list) => list !== null).length === report.size,
              what + ": a note of the report is not among the notes: " + [...report.keys()]);
        lists_compared += report.size;
      }
      compared += 1;
    }
  }
  const unknown = await convert_in_page(page, Buffer.from("{\n}\n"), { to: "sideways" });
  check(!unknown.ok && /^map220: unknown target layout/.test(unknown.notes[0]),
        label + " an unknown target layout is refused");
  return compared;
}

// Waits for the download of name into folder, and gives its bytes.
async function wait_for_download(folder, name) {
  const file = path.join(folder, name);
  for (let waited = 0; waited < 60000; waited += 50) {
    if (fs.existsSync(file) && !fs.existsSync(file + ".crdownload")) {
      const first = fs.statSync(file).size;
      await new Promise((resolve) => setTimeout(resolve, 50));
      if (fs.statSync(file).size === first) {
        return fs.readFileSync(file);
      }
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  return null;
}

// A click on the page's title, which takes the focus from where a click left it and starts the
// keyboard's way through the page at its top again, as it was before the clicks.
async function click_top(page) {
  await page.click("h1");
  await page.evaluate(() => window.scrollTo(0, 0));
}

// Clicks each copy button of the newest result of the map called name, as a person does, and
// gives what each put on the clipboard; with refuse, the page is first told that the clipboard
// refuses it, and what each shows selected in its text area is given instead.
async function copy_lists(page, name, refuse) {
  const buttons = await page.evaluateHandle((map) => {
    const item = Array.from(document.querySelectorAll("#results > li"))
      .find((entry) => entry.querySelector("h3").textContent === map);
    return Array.from(item.querySelectorAll(".notes button.copy-lines"));
  }, name);
  const count = await buttons.evaluate((list) => list.length);
  if (refuse) {
    await page.evaluate(() => {
      navigator.clipboard.writeText = () =>
        Promise.reject(new DOMException("Write permission denied.", "NotAllowedError"));
    });
  }
  const copied = [];
  for (let i = 0; i < count; ++i) {
    const button = await buttons.evaluateHandle((list, index) => list[index], i);
    await button.evaluate((element) => {
      element.parentElement.querySelector(".copied").textContent = "";
    });
    await page.evaluate(() => navigator.clipboard.writeText === Clipboard.prototype.writeText &&
                              navigator.clipboard.writeText("(nothing copied)"));
    await button.click();
    await page.waitForFunction((element) =>
      element.parentElement.querySelector(".copied").textContent !== "", {}, button);
    copied.push(await button.evaluate(async (element, refused) => {
      const note = element.parentElement;
      if (!refused) {
        return note.querySelector(".copied").textContent === "Copied."
          ? await navigator.clipboard.readText() : "(not copied: " + note.textContent + ")";
      }
      const area = note.querySelector("textarea");
      const selected = area && document.activeElement === area && area.selectionStart === 0 &&
                       area.selectionEnd === area.value.length;
      return selected && /Ctrl\+C/.test(note.querySelector(".copied").textContent)
        ? area.value : "(no list selected for copying)";
    }, refuse));
  }
  if (refuse) {
    await page.evaluate(() => delete navigator.clipboard.writeText);
  }
  await click_top(page);
  return copied;
}

// The form's .zip of its last batch: the button clicked, the download read back with unzip
// (which also checks each map's CRC); gives each map's name and bytes, or null.
async function save_batch_zip(page, downloads, count, what) {
  await page.waitForFunction(() => !document.getElementById("batch-zip").hidden,
                             { timeout: 60000 });
  const text = await page.$eval("#save-zip", (button) => button.textContent);
  check(text.includes(count === 1 ? "the converted map" : String(count)),
        what + ": the .zip's button says " + text + " for " + count + " maps");
  await page.click("#save-zip");
  await click_top(page);
  const zip = path.join(downloads, "converted-maps.zip");
  if (await wait_for_download(downloads, "converted-maps.zip") === null) {
    check(false, what + ": no .zip downloaded");
    return null;
  }
  const tested = spawnSync("unzip", ["-t", zip], { encoding: "utf8" });
  check(tested.status === 0, what + ": unzip -t: " + tested.stdout + tested.stderr);
  const listed = spawnSync("unzip", ["-Z1", zip], { encoding: "utf8" });
  check(listed.status === 0, what + ": unzip -Z1: " + listed.stdout + listed.stderr);
  const names = listed.status === 0 ? listed.stdout.split("\n").filter((name) => name !== "") : [];
  const maps = new Map();
  for (const name of names) {
    maps.set(name, execFileSync("unzip", ["-p", zip, name], { maxBuffer: 1 << 30 }));
  }
  fs.rmSync(zip, { force: true });
  return maps;
}

// The form, as a person uses it: the choices clicked, the files set on the file input, each
// result's download link clicked and the downloaded file compared with the native tool's, each
// note's copy button clicked and what it copied compared with the tool's --report (once, the
// clipboard refused, what it shows to copy instead), and the batch's .zip against the downloads.
async function compare_form(browser, page, inputs, label) {
  const downloads = fs.mkdtempSync(path.join(work_dir, "downloads-"));
  const session = await browser.target().createCDPSession();
  await session.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
  await session.send("Browser.grantPermissions",
                     { permissions: ["clipboardReadWrite", "clipboardSanitizedWrite"] });
  let compared = 0;
  let refused = false;
  for (const choice of available_cases) {
    await page.evaluate((keep, to, whole) => {
      for (const [id, wanted] of [["keep-alignment", keep], ["whole-numbers", whole]]) {
        const box = document.getElementById(id);
        if (box.checked !== wanted) {
          box.click();
        }
      }
      const layout = document.querySelector(`input[name="target"][value="${to}"]`);
      if (!layout.checked) {
        layout.click();
      }
    }, choice.options.keepAlignment, choice.options.to ?? "automatic",
    choice.options.wholeNumbers ?? false);
    const before = await page.$$eval("#results > li", (items) => items.length);
    const file_input = await page.$("#maps");
    await file_input.uploadFile(...inputs);
    await page.waitForFunction((count) => {
      const items = document.querySelectorAll("#results > li");
      return items.length === count && Array.from(items).every((item) => !item.querySelector("progress"));
    }, { timeout: 120000 }, before + inputs.length);
    const shown = await page.$$eval("#results > li", (items) => items.map((item) => ({
      name: item.querySelector("h3").textContent,
      download: item.querySelector("a.download")?.getAttribute("download") ?? null,
      notes: Array.from(item.querySelectorAll(".notes li .note"), (note) => note.textContent),
      buttons: Array.from(item.querySelectorAll(".notes li"),
                          (li) => li.querySelector("button.copy-lines") !== null),
      warning: item.querySelector(".warning")?.textContent ?? null,
    })));
    const singles = new Map();
    for (const input of inputs) {
      const want = run_native(input, choice.args);
      const item = shown.find((entry) => entry.name === path.basename(input));
      const what = `${label} form ${path.basename(input)} (${choice.name})`;
      check(item !== undefined, what + ": no result shown");
      if (!item || !want.ok) {
        continue;
      }
      check(item.download !== null && /\.(valve220|standard)\.map$/.test(item.download),
            what + ": download named " + item.download);
      if (item.download === null) {
        continue;
      }
      await page.evaluate((name) => {
        const links = Array.from(document.querySelectorAll("#results > li"))
          .filter((entry) => entry.querySelector("h3").textContent === name)
          .map((entry) => entry.querySelector("a.download"));
        links[0].click();
      }, path.basename(input));
      const got = await wait_for_download(downloads, item.download);
      check(same_bytes(got, want.output), what + ": the download is not the tool's bytes (" +
            (got ? got.length : "no file") + " bytes, the tool's " + want.output.length + ")");
      check(JSON.stringify(item.notes) === JSON.stringify(want.page_notes), what +
            ": notes shown " + JSON.stringify(item.notes) + ", the tool's in the page's words " +
            JSON.stringify(want.page_notes));
      // A map that still mixes both layouts says so above its notes, with the choice that mends it.
      const mixed = want.notes.some((note) => note.startsWith("map220: the map mixes both layouts"));
      check(mixed ? /mixes both layouts.*Valve 220 or Standard/.test(item.warning ?? "")
                  : item.warning === null,
            what + (mixed ? ": no warning that the map is still mixed" : ": a warning shown: ") +
            (item.warning ?? ""));
      // A copy button beside each note that counts faces, and none beside the others.
      const lists = expected_lists(want.page_notes, run_native_report(input, choice.args));
      check(JSON.stringify(item.buttons) === JSON.stringify(lists.map((list) => list !== null)),
            what + ": copy buttons beside the notes " + JSON.stringify(item.buttons) +
            ", the notes the tool's --report lists " + JSON.stringify(lists.map(Boolean)));
      const refuse = !refused && lists.some((list) => list !== null);
      refused = refused || refuse;
      const copied = await copy_lists(page, path.basename(input), refuse);
      const wanted = lists.filter((list) => list !== null);
      check(JSON.stringify(copied) === JSON.stringify(wanted),
            what + (refuse ? ", the clipboard refused" : "") + ": copied " +
            JSON.stringify(copied).slice(0, 300) + ", the tool's --report " +
            JSON.stringify(wanted).slice(0, 300));
      lists_compared += wanted.length;
      singles.set(item.download, got);
      fs.rmSync(path.join(downloads, item.download), { force: true });
      compared += 1;
    }
    // The batch as one .zip: every map converted, each the bytes of its own download.
    const what = `${label} form .zip (${choice.name})`;
    const zipped = await save_batch_zip(page, downloads, singles.size, what);
    if (zipped) {
      check(JSON.stringify([...zipped.keys()].sort()) === JSON.stringify([...singles.keys()].sort()),
            what + ": holds " + [...zipped.keys()] + ", the downloads were " + [...singles.keys()]);
      for (const [name, bytes] of singles) {
        check(same_bytes(zipped.get(name) ?? null, bytes),
              what + ": " + name + " is not the bytes of its own download");
      }
      zips_compared += 1;
    }
  }
  check(refused, label + " form: no note to copy with the clipboard refused");
  await session.detach();
  return compared;
}

// The note a map without faces and a binary file get, as the tool words it.
async function check_special_notes(page) {
  const cases = [
    { name: "a map without faces", bytes: Buffer.from('{\n"classname" "worldspawn"\n}\n') },
    { name: "a binary file", bytes: Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a,
                                                  0x00, 0x00, 0x00, 0x0d, 0xff, 0xfe, 0x00, 0x28]) },
  ];
  for (const entry of cases) {
    const got = await convert_in_page(page, entry.bytes, {});
    check(got.ok && got.notes.some((note) => note.startsWith("map220: no brush faces found")),
          entry.name + " shows its note: " + JSON.stringify(got.notes));
  }
}

// Labelled controls, the keyboard's way through them, and no sideways scrolling at 200 % zoom
// (a window half as wide in CSS pixels).
async function check_accessibility(page) {
  const unlabelled = await page.$$eval("input, button", (controls) =>
    controls.filter((control) => control.labels?.length === 0 && !control.textContent.trim())
      .map((control) => control.id || control.name));
  check(unlabelled.length === 0, "controls without a label: " + unlabelled.join(", "));
  const reached = [];
  for (let i = 0; i < 8; ++i) {
    await page.keyboard.press("Tab");
    reached.push(await page.evaluate(() => document.activeElement.id ||
                                           document.activeElement.value || ""));
  }
  check(reached.includes("maps") && reached.includes("keep-alignment") &&
        reached.includes("whole-numbers"), "the keyboard reaches the controls: " + reached);
  await page.setViewport({ width: 640, height: 800, deviceScaleFactor: 2 });
  const wide = await page.evaluate(() => document.documentElement.scrollWidth > window.innerWidth);
  check(!wide, "the page scrolls sideways at 200 % zoom");
  await page.setViewport({ width: 1000, height: 900 });
}

// The peak resident memory of the browser's renderers, in bytes.
function renderer_peak(user_data_dir) {
  let peak = 0;
  for (const pid of fs.readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      const command = fs.readFileSync(`/proc/${pid}/cmdline`, "utf8");
      if (!command.includes("--type=renderer") || !command.includes(user_data_dir)) {
        continue;
      }
      const hwm = /VmHWM:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${pid}/status`, "utf8"));
      peak = Math.max(peak, hwm ? Number(hwm[1]) * 1024 : 0);
    } catch (error) {
      // the process is gone
    }
  }
  return peak;
}

// A generated 100 MB map through the form in a fresh renderer: the progress bar moves and the
// download is the tool's bytes; the benchmark also holds the time to 3 times the native tool's on
// one processor, and the renderer's peak memory to 6 times the map's size.
async function check_large_map(browser, url, user_data_dir) {
  const generator = path.join(work_dir, "generate_map");
  execFileSync("c++", ["-O2", "-std=c++20", path.join(source_dir, "bench/generate_map.cpp"),
                       "-o", generator]);
  const large = path.join(work_dir, "large.map");
  execFileSync(generator, ["--seed", "20", String(100 * 1000 * 1000), large]);
  const size = fs.statSync(large).size;
  const native_output = path.join(work_dir, "large.native.map");
  let native_seconds = Infinity;
  for (let run = 0; run < 3; ++run) {
    const start = process.hrtime.bigint();
    execFileSync("taskset", ["-c", "0", native_tool, "--keep-alignment", large, native_output],
                 { stdio: "ignore" });
    native_seconds = Math.min(native_seconds, Number(process.hrtime.bigint() - start) / 1e9);
  }
  const context = await browser.createBrowserContext();
  const { page } = await open_page(context, url);
  const downloads = fs.mkdtempSync(path.join(work_dir, "large-downloads-"));
  const session = await browser.target().createCDPSession();
  await session.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads,
                                                      browserContextId: context.id });
  // The best of two runs, as for the native tool; the progress is that of the first.
  let web_seconds = Infinity;
  let seen = null;
  let got = null;
  let name = null;
  for (let run = 0; run < 2; ++run) {
    const run_seen = new Set();
    const start = process.hrtime.bigint();
    await (await page.$("#maps")).uploadFile(large);
    for (;;) {
      const state = await page.evaluate(() => {
        const bar = document.querySelector("#results progress");
        return bar ? bar.value : -1;
      });
      if (state < 0) {
        break;
      }
      run_seen.add(state);
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    web_seconds = Math.min(web_seconds, Number(process.hrtime.bigint() - start) / 1e9);
    seen = seen || run_seen;
    if (run === 0) {
      name = await page.$eval("#results a.download", (link) => link.download);
      await page.click("#results a.download");
      got = await wait_for_download(downloads, name);
    }
  }
  const peak = renderer_peak(user_data_dir);
  check(same_bytes(got, fs.readFileSync(native_output)), "the 100 MB map: not the tool's bytes");
  const moving = Array.from(seen).filter((value) => value > 0 && value < 1);
  check(moving.length >= 3, "the progress bar moves on the 100 MB map: " + Array.from(seen));
  check(process.env.MAP220_WEB_BENCH !== "1" || web_seconds <= 3 * native_seconds, `the 100 MB map took ${web_seconds.toFixed(2)} s in the page, ` +
        `more than 3 times the native tool's ${native_seconds.toFixed(2)} s`);
  check(process.env.MAP220_WEB_BENCH !== "1" || peak <= 6 * size,
        `the 100 MB map took the browser's renderer to ${(peak / 1e6).toFixed(0)} MB, more than 6 ` +
        `times the map's ${(size / 1e6).toFixed(0)} MB`);
  console.log(`100 MB map (${size} bytes, --keep-alignment): page ${web_seconds.toFixed(2)} s, ` +
              `native tool on one processor ${native_seconds.toFixed(2)} s ` +
              `(${(web_seconds / native_seconds).toFixed(2)} times); ` +
              `renderer peak memory ${(peak / 1e6).toFixed(0)} MB (${(peak / size).toFixed(1)} times the map)`);
  await session.detach();
  await context.close();
  for (const file of [large, native_output, path.join(downloads, name)]) {
    fs.rmSync(file, { force: true });
  }
}

async function main() {
  const chromium = find_chromium();
  if (!chromium) {
    console.log("skipped: no Chromium (set CHROMIUM, or apt-get install chromium)");
    process.exit(skipped_code);
  }
  fs.mkdirSync(work_dir, { recursive: true });
  const user_data_dir = fs.mkdtempSync(path.join(os.tmpdir(), "map220-chromium-"));
  const args = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--user-data-dir=" + user_data_dir];
  if (process.getuid && process.getuid() === 0) {
    args.push("--no-sandbox");
  }
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args,
                                           defaultViewport: { width: 1000, height: 900 } });
  const { server, requests: served, url: server_url } = await start_server();
  const file_url = "file://" + path.resolve(page_path);
  const api_inputs = [
    ...list_maps("examples"), ...list_maps("tests/fixtures/real"), ...list_maps("tests/fixtures/pairs"),
    ...list_maps("fuzz/corpus/map_pass", true),
  ];
  const form_inputs = [
    ...list_maps("examples"),
    ...["mixedFormats.map", "64u_rabbit.map", "dm1.map"].map((name) => path.join(source_dir, "tests/fixtures/real", name)),
  ];
  const dash_map = path.join(fs.mkdtempSync(path.join(work_dir, "names-")), "-");
  fs.copyFileSync(path.join(source_dir, "examples/room_standard.map"), dash_map);
  let api_count = 0;
  let form_count = 0;
  try {
    for (const [label, url] of [["file://", file_url], ["127.0.0.1", server_url]]) {
      const { page, requests } = await open_page(browser, url);
      const version = await page.evaluate(() => map220.version);
      check(/^\d+\.\d+\.\d+$/.test(version), label + " map220.version is " + version);
      if (!process.env.MAP220_SKIP_API) api_count += await compare_api(page, api_inputs, label);
      form_count += await compare_form(browser, page, form_inputs, label);
      if (label === "file://") {
        await check_special_notes(page);
        await page.evaluate(() => window.scrollTo(0, 0));
        const screenshot = path.join(work_dir, "web_page.png");
        await page.screenshot({ path: screenshot, clip: { x: 0, y: 0, width: 1000, height: 1200 } });
        if (process.env.MAP220_SCREENSHOT) {
          fs.copyFileSync(screenshot, process.env.MAP220_SCREENSHOT);
        }
        await check_accessibility(page);
        // A map named "-", which the tool would take for its standard input, converts as any.
        form_count += await compare_form(browser, page, [dash_map], label);
      }
      const elsewhere = requests.filter((request) => request !== url && !request.startsWith("blob:") &&
                                                     !request.startsWith("data:"));
      check(elsewhere.length === 0, label + " requests beyond the page: " + elsewhere.join(", "));
      await page.close();
    }
    check(served.length === 1 && served[0] === "/map220.html",
          "the server was asked for more than the page: " + served.join(", "));
    if (!process.env.MAP220_SKIP_LARGE) {
      await check_large_map(browser, file_url, user_data_dir);
    }
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(user_data_dir, { recursive: true, force: true });
    fs.rmSync(native_dir, { recursive: true, force: true });
  }
  console.log(`compared byte for byte with the native tool: ${api_count} conversions through ` +
              `map220.convert, ${form_count} downloads through the form (${api_inputs.length} ` +
              `and ${form_inputs.length} inputs, ${available_cases.length} sets of choices, ` +
              `file:// and 127.0.0.1), ${lists_compared} lists of line numbers with --report, ` +
              `${zips_compared} batches' .zip with their downloads; ${checks} checks, ` +
              `${failures} failed`);
  process.exit(failures === 0 ? 0 : 1);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
