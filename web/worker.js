// The page's worker: the tool's conversion (web_convert.cpp) on one map at a time. A map goes
// into the build's in-memory file system, the tool converts it as it converts a file on disk,
// and what it writes on stderr comes back as the notes, each with the whole list of the lines it
// counts. Progress is the part of the map the conversion has read.

const target_names = { 1: "valve220", 2: "standard" };
const progress_step = 1 / 100;
let notes = [];
let module_promise = null;

function start_module() {
  const text = atob(map220_wasm_base64);
  const binary = new Uint8Array(text.length);
  for (let i = 0; i < text.length; ++i) {
    binary[i] = text.charCodeAt(i);
  }
  return create_map220_module({
    wasmBinary: binary,
    print: (line) => notes.push(line),
    printErr: (line) => notes.push(line),
  });
}

// The paths the tool reads the map from and writes the converted map to, whatever the map's own
// name: a name is the page's, for the download, and never reaches the tool, which would take "-"
// for standard input or a name with "/" for a folder.
const input_path = "map.map";
const output_path = "converted/map.map";
// Where the tool writes every line its notes count, in the form of the command line's --report.
const lists_path = "lists.txt";

// For each note, the text of every line number it counts ("12, 13, 20", what TrenchBroom's Select
// by Line Number takes), or null for a note that counts none. The report holds a line "== " and
// the map's path, then for each note that counts faces the note, worded as on stderr, and its
// numbers on the next line; a note is paired with the first report entry of the same text.
function read_lists(module, notes) {
  const FS = module.FS;
  if (!FS.analyzePath(lists_path).exists) {
    return notes.map(() => null);
  }
  const lines = FS.readFile(lists_path, { encoding: "utf8" }).split("\n");
  remove_file(module, lists_path);
  const entries = [];
  for (let i = 1; i + 1 < lines.length; i += 2) {
    entries.push({ note: lines[i], numbers: lines[i + 1], taken: false });
  }
  return notes.map((note) => {
    const entry = entries.find((candidate) => !candidate.taken && candidate.note === note);
    if (!entry) {
      return null;
    }
    entry.taken = true;
    return entry.numbers;
  });
}

// Reports the bytes the conversion has read from the input, as a fraction, at each step.
function watch_reads(module, path, size, id) {
  const node = module.FS.lookupPath(path).node;
  const plain = node.stream_ops;
  let reported = 0;
  node.stream_ops = Object.assign({}, plain, {
    read(stream, buffer, offset, length, position) {
      const count = plain.read(stream, buffer, offset, length, position);
      const fraction = size > 0 ? Math.min(1, (position + count) / size) : 1;
      if (fraction - reported >= progress_step || (fraction === 1 && reported < 1)) {
        reported = fraction;
        postMessage({ id, progress: fraction });
      }
      return count;
    },
  });
}

// The files made in folder keep what is written to them as Blobs of chunk_size bytes, made from
// one chunk that is filled and then copied into its Blob: the output is never held whole in the
// worker, and the Blobs go to the page as they are. The tool writes its output from start to end,
// which is all such a file takes.
const chunk_size = 8 * 1024 * 1024;
function write_in_chunks(module, folder) {
  const FS = module.FS;
  const directory = FS.lookupPath(folder).node;
  const plain = directory.node_ops;
  directory.node_ops = Object.assign({}, plain, {
    mknod(parent, name, mode, device) {
      const node = plain.mknod(parent, name, mode, device);
      if (FS.isFile(mode)) {
        node.parts = [];
        node.chunk = new Uint8Array(chunk_size);
        node.usedBytes = 0;
        node.stream_ops = Object.assign({}, node.stream_ops, {
          write(stream, buffer, offset, length, position) {
            const file = stream.node;
            if (position !== file.usedBytes) {
              throw new FS.ErrnoError(29);  // EIO: only appending is kept
            }
            let done = 0;
            while (done < length) {
              const used = file.usedBytes % chunk_size;
              const count = Math.min(length - done, chunk_size - used);
              file.chunk.set(buffer.subarray(offset + done, offset + done + count), used);
              file.usedBytes += count;
              done += count;
              if (used + count === chunk_size) {
                file.parts.push(new Blob([file.chunk]));
              }
            }
            return length;
          },
        });
      }
      return node;
    },
  });
}

// The output's Blobs, the last, part-filled chunk among them.
function take_output(module, path) {
  const node = module.FS.lookupPath(path).node;
  const parts = node.parts || [];
  const rest = node.usedBytes % chunk_size;
  if (rest !== 0) {
    parts.push(new Blob([node.chunk.subarray(0, rest)]));
  }
  node.chunk = null;
  return parts;
}

function remove_file(module, path) {
  try {
    module.FS.unlink(path);
  } catch (error) {
    // not there: nothing to free
  }
}

function convert(module, { id, bytes, choices }) {
  const FS = module.FS;
  if (!FS.analyzePath("/maps").exists) {
    FS.mkdir("/maps");
    FS.mkdir("/maps/converted");
    write_in_chunks(module, "/maps/converted");
  }
  FS.chdir("/maps");
  const input = input_path;
  const output = output_path;
  notes = [];
  const data = new Uint8Array(bytes);
  FS.writeFile(input, data, { canOwn: true });
  watch_reads(module, input, data.length, id);
  const result = module.ccall("web_convert", "number",
                              ["string", "string", "string", "number", "number", "number"],
                              [input, output, lists_path, choices.keep_alignment, choices.target,
                               choices.whole_numbers]);
  const converted = result > 0 ? take_output(module, output) : [];
  const lists = read_lists(module, notes);
  remove_file(module, input);
  remove_file(module, output);
  postMessage({ id, done: true, ok: result > 0, notes, lists, output: converted,
                layout: target_names[result] || null });
}

onmessage = async (event) => {
  module_promise = module_promise || start_module();
  let module;
  try {
    module = await module_promise;
  } catch (error) {
    postMessage({ id: event.data.id, done: true, ok: false, output: [],
                  notes: ["map220: the conversion could not start in this browser: " + error],
                  lists: [null], layout: null });
    return;
  }
  try {
    convert(module, event.data);
  } catch (error) {
    postMessage({ id: event.data.id, done: true, ok: false, output: [],
                  notes: notes.concat(["map220: the conversion stopped: " + error]),
                  lists: notes.map(() => null).concat([null]), layout: null });
  }
};
