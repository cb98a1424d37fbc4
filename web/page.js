// The page: map220.convert for scripts, and the form that converts the maps a person chooses or
// drops, each into a download beside the tool's notes, each note that counts faces with a button
// that copies all their line numbers, and the batch into one .zip.
"use strict";

const map220 = (() => {
  const targets = { automatic: 0, valve220: 1, standard: 2 };
  let worker = null;
  let next_id = 1;
  const pending = new Map();

  function start_worker() {
    const source = document.getElementById("worker-source").textContent;
    const url = URL.createObjectURL(new Blob([source], { type: "text/javascript" }));
    worker = new Worker(url);
    worker.onmessage = (event) => {
      const message = event.data;
      const job = pending.get(message.id);
      if (!job) {
        return;
      }
      if (!message.done) {
        job.on_progress(message.progress);
        return;
      }
      pending.delete(message.id);
      job.resolve({ ok: message.ok, parts: message.output, notes: message.notes,
                    lists: message.lists, layout: message.layout });
    };
  }

  function refuse(note) {
    return Promise.resolve({ ok: false, parts: [], notes: [note], lists: [null], layout: null });
  }

  // Converts the bytes in buffer, which goes to the worker and is no longer the caller's. The
  // output comes back as the Blobs the worker made of it.
  function convert_buffer(buffer, options, on_progress) {
    const choices = Object.assign({ keepAlignment: true, to: "automatic", wholeNumbers: false },
                                  options || {});
    if (!(choices.to in targets)) {
      return refuse("map220: unknown target layout '" + choices.to +
                    "': automatic, valve220 or standard");
    }
    if (!worker) {
      start_worker();
    }
    const id = next_id++;
    return new Promise((resolve) => {
      pending.set(id, { resolve, on_progress: on_progress || (() => {}) });
      worker.postMessage({
        id, bytes: buffer,
        choices: { keep_alignment: choices.keepAlignment ? 1 : 0, target: targets[choices.to],
                   whole_numbers: choices.wholeNumbers ? 1 : 0 },
      }, [buffer]);
    });
  }

  // map220.convert(bytes, options): bytes is a Uint8Array (left as it is); options may hold
  // keepAlignment (true unless false), to ("automatic", "valve220" or "standard") and
  // wholeNumbers (false unless true). The promise gives { ok, output, notes, lines, layout }:
  // output the converted map's bytes, notes what the tool wrote on stderr, lines for each note
  // every line number it counts ("12, 13, 20", as --report lists them) or null for a note that
  // counts no face, layout the output's ("valve220" or "standard"; null when ok is false).
  function convert(bytes, options) {
    if (!(bytes instanceof Uint8Array)) {
      return refuse("map220: the map must be given as a Uint8Array");
    }
    return convert_buffer(bytes.slice().buffer, options).then(async (result) => {
      const output = new Uint8Array(await new Blob(result.parts).arrayBuffer());
      return { ok: result.ok, output, notes: result.notes, lines: result.lists,
               layout: result.layout };
    });
  }

  return { version: "@MAP220_VERSION@", convert, convert_buffer };
})();
window.map220 = { version: map220.version, convert: map220.convert };

(() => {
  const form = document.getElementById("choices");
  const input = document.getElementById("maps");
  const drop_zone = document.getElementById("drop-zone");
  const again = document.getElementById("convert-again");
  const results = document.getElementById("results");
  const batch_zip = document.getElementById("batch-zip");
  const save_zip = document.getElementById("save-zip");
  const zip_status = document.getElementById("zip-status");
  let chosen = [];
  let queue = Promise.resolve();
  // The maps chosen or dropped last: each converted one's download name and Blob, in their order.
  let batch = null;

  function current_choices() {
    return {
      keepAlignment: document.getElementById("keep-alignment").checked,
      to: form.elements.target.value,
      wholeNumbers: document.getElementById("whole-numbers").checked,
    };
  }

  // The beginning of the tool's note on a map that holds faces of both layouts.
  const mixed_note = "map220: the map mixes both layouts";

  // "room.map" and "valve220" give "room.valve220.map".
  function output_name(name, layout) {
    const stem = name.replace(/\.map$/i, "");
    return stem + "." + layout + ".map";
  }

  function element(tag, class_name, text) {
    const made = document.createElement(tag);
    if (class_name) {
      made.className = class_name;
    }
    if (text !== undefined) {
      made.textContent = text;
    }
    return made;
  }

  // Copies a note's line numbers, for TrenchBroom's Edit > Select by Line Number. Where the
  // browser refuses the clipboard (no permission, a page from a plain http host), the list is
  // shown selected in a text area beside the note, for the reader to copy.
  async function copy_lines(note, numbers) {
    const said = note.querySelector(".copied");
    try {
      await navigator.clipboard.writeText(numbers);
      said.textContent = "Copied.";
    } catch (error) {
      let area = note.querySelector("textarea");
      if (!area) {
        area = element("textarea", "lines");
        area.readOnly = true;
        area.rows = 3;
        area.value = numbers;
        area.setAttribute("aria-label", "The line numbers of this note");
        note.append(area);
      }
      area.focus();
      area.select();
      said.textContent = "The browser did not let the page copy: the list is selected below, " +
                         "copy it with Ctrl+C.";
    }
  }

  // A note, with a button that copies the line numbers it counts when it counts any.
  function show_note(text, numbers) {
    const note = element("li");
    note.append(element("span", "note", text));
    if (numbers) {
      const count = numbers.split(", ").length;
      const button = element("button", "copy-lines",
                             count === 1 ? "Copy its line number"
                                         : "Copy all " + count.toLocaleString("en") +
                                           " line numbers");
      button.type = "button";
      button.title = "For TrenchBroom's Edit > Select by Line Number";
      button.addEventListener("click", () => copy_lines(note, numbers));
      note.append(" ", button, " ", element("span", "copied"));
      note.querySelector(".copied").setAttribute("role", "status");
    }
    return note;
  }

  // Shows the result of a conversion; gives the converted map's name and Blob, or null.
  function show_result(item, file, result) {
    item.querySelector("progress").remove();
    const status = item.querySelector(".status");
    let saved = null;
    if (result.ok) {
      const name = output_name(file.name, result.layout);
      const link = element("a", "download", "Download " + name);
      const blob = new Blob(result.parts);
      saved = { name, blob };
      link.href = URL.createObjectURL(blob);
      link.download = name;
      const size = " (" + blob.size.toLocaleString("en") + " bytes). ";
      if (result.notes.some((note) => note.startsWith(mixed_note))) {
        // Each face switched its layout, so the map is as mixed as it was; the name follows the
        // first face line, as the layout lines of the output do.
        status.textContent = "Switched each face, standard to Valve 220 and Valve 220 to " +
                             "standard" + size;
        item.append(element("p", "warning", "This map mixes both layouts, and so does the " +
                            "converted map. Choose Valve 220 or Standard as the target layout " +
                            "and convert again to bring it to one layout."));
      } else {
        status.textContent = "Converted to " +
                             (result.layout === "valve220" ? "Valve 220" : "standard") + size;
      }
      status.append(link);
    } else {
      item.classList.add("failed");
      status.textContent = "Could not convert " + file.name + ".";
    }
    if (result.notes.length > 0) {
      const notes = element("ul", "notes");
      notes.setAttribute("aria-label", "Notes on " + file.name);
      result.notes.forEach((note, i) => notes.append(show_note(note, result.lists[i])));
      item.append(notes);
    }
    return saved;
  }

  function convert_file(file, choices, maps) {
    document.getElementById("no-results").hidden = true;
    const item = element("li");
    item.append(element("h3", "", file.name));
    const progress = element("progress");
    progress.max = 1;
    progress.value = 0;
    progress.setAttribute("aria-label", "Converting " + file.name);
    item.append(progress);
    const status = element("p", "status", "Waiting.");
    status.setAttribute("role", "status");
    item.append(status);
    results.prepend(item);
    queue = queue.then(async () => {
      status.textContent = "Converting.";
      const buffer = await file.arrayBuffer();
      const result = await map220.convert_buffer(buffer, choices, (fraction) => {
        progress.value = fraction;
      });
      const saved = show_result(item, file, result);
      if (saved) {
        maps.push(saved);
      }
    });
    return queue;
  }

  // The name of a map in the .zip: its download's, with " (2)" and so on for a second map of that
  // name (maps dropped from two folders).
  function zip_name(name, taken) {
    let unique = name;
    for (let i = 2; taken.has(unique.toLowerCase()); ++i) {
      unique = name.replace(/(\.map)?$/i, " (" + i + ")$1");
    }
    taken.add(unique.toLowerCase());
    return unique;
  }

  // The maps as one .zip, each stored as it is (maps are read as they are by every tool, and a
  // stored map costs no time to pack). The maps are read and the .zip is kept in Blobs of
  // chunk_size bytes, so that the page never holds the batch whole in its own memory.
  const chunk_size = 8 * 1024 * 1024;
  async function zip_maps(maps) {
    const blobs = [];
    let pending = [];
    let pending_size = 0;
    let failure = null;
    const zip = new fflate.Zip((error, data, final) => {
      if (error) {
        failure = error;
        return;
      }
      pending.push(data);
      pending_size += data.length;
      if (pending_size >= chunk_size || final) {
        blobs.push(new Blob(pending));
        pending = [];
        pending_size = 0;
      }
    });
    const taken = new Set();
    for (const map of maps) {
      const entry = new fflate.ZipPassThrough(zip_name(map.name, taken));
      zip.add(entry);
      const reader = map.blob.stream().getReader();
      for (;;) {
        const { done, value } = await reader.read();
        if (done) {
          break;
        }
        entry.push(value, false);
      }
      entry.push(new Uint8Array(0), true);
    }
    zip.end();
    if (failure) {
      throw failure;
    }
    return new Blob(blobs, { type: "application/zip" });
  }

  let zip_url = null;
  save_zip.addEventListener("click", async () => {
    const maps = batch.maps;
    save_zip.disabled = true;
    zip_status.textContent = "Packing.";
    try {
      const zip = await zip_maps(maps);
      if (zip_url) {
        URL.revokeObjectURL(zip_url);
      }
      zip_url = URL.createObjectURL(zip);
      const link = element("a");
      link.href = zip_url;
      link.download = "converted-maps.zip";
      link.click();
      zip_status.textContent = "Saved converted-maps.zip (" + zip.size.toLocaleString("en") +
                               " bytes).";
    } catch (error) {
      zip_status.textContent = "Could not make the .zip: " + error;
    }
    save_zip.disabled = false;
  });

  // Converts the files one after the other; once the last is done, and no other batch came after
  // them, the maps converted can be saved as one .zip.
  function convert_files(files) {
    chosen = Array.from(files);
    again.disabled = chosen.length === 0;
    const choices = current_choices();
    const current = { maps: [] };
    batch = current;
    batch_zip.hidden = true;
    zip_status.textContent = "";
    for (const file of chosen) {
      convert_file(file, choices, current.maps);
    }
    queue.then(() => {
      if (batch === current && current.maps.length > 0) {
        const count = current.maps.length;
        save_zip.textContent = count === 1 ? "Save the converted map as a .zip"
                                           : "Save these " + count + " converted maps as one .zip";
        batch_zip.hidden = false;
      }
    });
  }

  input.addEventListener("change", () => {
    convert_files(input.files);
    input.value = "";  // so that choosing the same maps again converts them again
  });
  again.addEventListener("click", () => convert_files(chosen));
  drop_zone.addEventListener("dragover", (event) => {
    event.preventDefault();
    drop_zone.classList.add("dragging");
  });
  drop_zone.addEventListener("dragleave", () => drop_zone.classList.remove("dragging"));
  drop_zone.addEventListener("drop", (event) => {
    event.preventDefault();
    drop_zone.classList.remove("dragging");
    convert_files(event.dataTransfer.files);
  });
})();
