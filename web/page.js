// The page: map220.convert for scripts, and the form that converts the maps a person chooses or
// drops, each into a download beside the tool's notes.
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
                    layout: message.layout });
    };
  }

  function refuse(note) {
    return Promise.resolve({ ok: false, parts: [], notes: [note], layout: null });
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
  // wholeNumbers (false unless true). The promise gives { ok, output, notes, layout }: output the
  // converted map's bytes, notes what the tool wrote on stderr, layout the output's ("valve220"
  // or "standard"; null when ok is false).
  function convert(bytes, options) {
    if (!(bytes instanceof Uint8Array)) {
      return refuse("map220: the map must be given as a Uint8Array");
    }
    return convert_buffer(bytes.slice().buffer, options).then(async (result) => {
      const output = new Uint8Array(await new Blob(result.parts).arrayBuffer());
      return { ok: result.ok, output, notes: result.notes, layout: result.layout };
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
  let chosen = [];
  let queue = Promise.resolve();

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

  function show_result(item, file, result) {
    item.querySelector("progress").remove();
    const status = item.querySelector(".status");
    if (result.ok) {
      const name = output_name(file.name, result.layout);
      const link = element("a", "download", "Download " + name);
      const blob = new Blob(result.parts);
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
      for (const note of result.notes) {
        notes.append(element("li", "", note));
      }
      item.append(notes);
    }
  }

  function convert_file(file, choices) {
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
      show_result(item, file, result);
    });
    return queue;
  }

  function convert_files(files) {
    chosen = Array.from(files);
    again.disabled = chosen.length === 0;
    const choices = current_choices();
    for (const file of chosen) {
      convert_file(file, choices);
    }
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
