// Drives `cellvet mcp` with the official MCP TypeScript SDK, as an agent would:
// handshake, tool list, every tool on a real workbook, and the failure results.
// Usage: node e2e.mjs CELLVET_BINARY WORKBOOK LARGE_WORKBOOK
// Exits 77 (skipped) when the SDK is not installed beside this script.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

let Client, StdioClientTransport;
try {
  ({ Client } = await import('@modelcontextprotocol/sdk/client/index.js'));
  ({ StdioClientTransport } = await import('@modelcontextprotocol/sdk/client/stdio.js'));
} catch (e) {
  console.log(`skipped: the MCP SDK is not installed here (${e.code ?? e.message}); run npm ci in this folder`);
  process.exit(77);
}

const [binary, workbook, large] = process.argv.slice(2);
assert.ok(binary && workbook && large, 'usage: node e2e.mjs CELLVET_BINARY WORKBOOK LARGE_WORKBOOK');

let checks = 0;
const check = (name, fn) => Promise.resolve(fn()).then(() => { checks++; console.log(`ok - ${name}`); });

// Keys in ascending order at every depth, as the server promises.
function assertSortedKeys(value, path = '$') {
  if (Array.isArray(value)) return value.forEach((v, i) => assertSortedKeys(v, `${path}[${i}]`));
  if (value === null || typeof value !== 'object') return;
  const keys = Object.keys(value);
  assert.deepEqual(keys, [...keys].sort(), `keys of ${path} are not sorted`);
  for (const k of keys) assertSortedKeys(value[k], `${path}.${k}`);
}

// The size of a whole result as clients count it: bytes / 4.
const resultTokens = (result) => Math.ceil(Buffer.byteLength(JSON.stringify(result)) / 4);

// The JSON value a successful call returns in its one text item, which the
// structured content repeats.
function resultValue(result) {
  assert.equal(result.isError, undefined, `unexpected failure: ${result.content?.[0]?.text}`);
  assert.equal(result.content.length, 1);
  assert.equal(result.content[0].type, 'text');
  const text = result.content[0].text;
  assert.ok(!text.includes('\n'), 'result text has a newline');
  const value = JSON.parse(text);
  assertSortedKeys(value);
  assert.deepEqual(result.structuredContent, value);
  return { text, value };
}

function failureText(result) {
  assert.equal(result.isError, true);
  assert.equal(result.content.length, 1);
  assert.equal(result.content[0].type, 'text');
  return result.content[0].text;
}

const scratch = mkdtempSync(join(tmpdir(), 'cellvet-mcp-e2e-'));
const notAZip = join(scratch, 'not-a-zip.xlsx');
writeFileSync(notAZip, 'PK\x03\x04 this is not really an archive');

const transport = new StdioClientTransport({ command: binary, args: ['mcp'], stderr: 'pipe' });
let serverStderr = '';
transport.stderr?.on('data', (chunk) => { serverStderr += chunk; });
const client = new Client({ name: 'cellvet-e2e', version: '1.0.0' });
// Every message the client sends, and every error it meets (an unparsable
// reply line would show up here).
const sent = [];
const send = transport.send.bind(transport);
transport.send = (message, options) => { sent.push(message); return send(message, options); };
// Every message the server sends, before the client sees it.
const received = [];
let onmessage;
Object.defineProperty(transport, 'onmessage', {
  get: () => onmessage,
  set: (fn) => { onmessage = fn && ((message, extra) => { received.push(message); return fn(message, extra); }); },
});
const clientErrors = [];
client.onerror = (error) => clientErrors.push(error);

try {
  await check('handshake: protocol 2025-06-18', async () => {
    await client.connect(transport);
    const asked = sent.find((m) => m.method === 'initialize').params.protocolVersion;
    assert.ok(asked >= '2025-06-18', `the SDK asked for ${asked}`);
    assert.equal(received.find((m) => m.result?.protocolVersion).result.protocolVersion, '2025-06-18');
    assert.deepEqual(client.getServerVersion(), { name: 'cellvet', version: '0.1.0' });
    assert.deepEqual(client.getServerCapabilities(), { tools: {} });
  });

  await check('ping', () => client.ping());

  await check('tools/list: six read-only tools a model can follow, in 4,000 tokens', async () => {
    const listed = await client.listTools();
    const { tools } = listed;
    assert.deepEqual(tools.map((t) => t.name), ['audit_workbook', 'diff_workbooks', 'recalc_workbook', 'list_sheets',
      'describe_workbook', 'read_range']);
    assert.ok(resultTokens(listed) <= 4000, `tools/list is ${resultTokens(listed)} tokens`);
    for (const t of tools) {
      assert.equal(t.inputSchema.type, 'object');
      assert.equal(t.outputSchema.type, 'object');
      assert.ok(t.description.length > 0 && t.title.length > 0);
      assert.deepEqual(t.annotations, { title: t.title, readOnlyHint: true, destructiveHint: false,
        idempotentHint: true, openWorldHint: false });
      for (const [name, p] of Object.entries(t.inputSchema.properties)) {
        assert.ok(p.description?.length > 0, `${t.name}.${name} has no description`);
        assert.ok(p.type, `${t.name}.${name} has no type`);
        if (p.type === 'integer') assert.equal(p.minimum, 0, `${t.name}.${name} has no bound`);
        // Lists of names are closed (an enum); the expectations an agent writes are free text.
        if (p.type === 'array')
          assert.ok(p.items.enum?.length > 0 || (name === 'expect' && p.items.type === 'string'),
            `${t.name}.${name} has no enum`);
      }
    }
    assert.deepEqual(tools[1].inputSchema.required, ['file_a', 'file_b']);
    assert.match(tools[1].inputSchema.properties.file_a.description, /older/);
    assert.match(tools[1].inputSchema.properties.file_b.description, /newer/);
    assert.deepEqual(tools[3].inputSchema.required, ['file']);
    assert.ok(tools[0].inputSchema.properties.categories.items.enum.includes('broken_ref'));
    assert.ok(tools[2].inputSchema.properties.categories.items.enum.includes('mismatch'));
  });

  await check('list_sheets on a real workbook', async () => {
    const { value } = resultValue(await client.callTool({ name: 'list_sheets', arguments: { file: workbook } }));
    assert.equal(value.file, workbook);
    assert.deepEqual(value.sheets.map((s) => [s.name, s.hidden]), [['Budget', false], ['Workings', true]]);
    for (const s of value.sheets) {
      assert.deepEqual(Object.keys(s), ['cached_errors', 'cells', 'formulas', 'hidden', 'max_col', 'max_row', 'name']);
      assert.ok(s.cells > 0 && s.max_row > 0 && s.max_col > 0 && s.formulas <= s.cells);
    }
  });

  await check('audit_workbook on a real workbook', async () => {
    const { value } = resultValue(await client.callTool({ name: 'audit_workbook', arguments: { file: workbook } }));
    assert.equal(value.file, workbook);
    assert.ok(Array.isArray(value.findings) && value.findings.length > 0);
    assert.ok(value.summary.errors > 0);
  });

  await check('recalc_workbook on a real workbook lists the cells that are not ok', async () => {
    const { text, value } = resultValue(await client.callTool({ name: 'recalc_workbook', arguments: { file: workbook } }));
    assert.equal(value.file, workbook);
    assert.ok(text.includes('"tolerance":1e-9'), 'tolerance is not written 1e-9');
    assert.ok(Array.isArray(value.cells) && value.cells.length > 0);
    assert.ok(value.cells.every((c) => c.status !== 'ok'));
    const all = resultValue(await client.callTool({ name: 'recalc_workbook',
      arguments: { file: workbook, include_ok: true, group: false } })).value;
    assert.equal(all.cells.length, value.summary.formulas);
  });

  await check('audit findings carry their formula and labels', async () => {
    const { value } = resultValue(await client.callTool({ name: 'audit_workbook', arguments: { file: workbook } }));
    const withCell = value.findings.filter((f) => f.cell);
    assert.ok(withCell.length > 0 && withCell.every((f) => f.context));
    assert.ok(withCell.some((f) => f.formula?.startsWith('=') && f.context.row_label));
  });

  await check('describe_workbook and read_range on a real workbook', async () => {
    const map = resultValue(await client.callTool({ name: 'describe_workbook', arguments: { file: workbook } }));
    assert.deepEqual(map.value.sheets.map((s) => s.name), ['Budget', 'Workings']);
    assert.ok(map.value.formulas.count > 0);
    assert.ok(resultTokens(map) <= 1000, 'the map is not short');
    const { value } = resultValue(await client.callTool({ name: 'read_range',
      arguments: { file: workbook, sheet: 'Budget', range: 'A1:D3' } }));
    assert.equal(value.range, 'A1:D3');
    assert.ok(value.cells.length > 0 && value.cells.every((c) => c.type && 'value' in c));
  });

  await check('diff_workbooks of a workbook with itself', async () => {
    const { text } = resultValue(
      await client.callTool({ name: 'diff_workbooks', arguments: { file_a: workbook, file_b: workbook } }));
    assert.ok(text.includes(JSON.stringify(workbook)));
  });

  await check('failures come back as isError results', async () => {
    assert.equal(failureText(await client.callTool({ name: 'list_sheets', arguments: { file: 5 } })),
      "error: list_sheets: missing string argument 'file'");
    assert.equal(failureText(await client.callTool({ name: 'list_sheets', arguments: {} })),
      "error: list_sheets: missing string argument 'file'");
    assert.equal(failureText(await client.callTool({ name: 'diff_workbooks', arguments: { file_b: workbook } })),
      "error: diff_workbooks: missing string argument 'file_a'");
    assert.equal(failureText(await client.callTool({ name: 'nope', arguments: {} })), "error: unknown tool 'nope'");
    const missing = failureText(await client.callTool({ name: 'audit_workbook', arguments: { file: join(scratch, 'none.xlsx') } }));
    assert.match(missing, /^error: \S.*none\.xlsx/);
    const hostile = failureText(await client.callTool({ name: 'recalc_workbook', arguments: { file: notAZip } }));
    assert.match(hostile, /^error: [^\n]+$/);
  });

  await check('tools/list offers the report-shaping arguments', async () => {
    const { tools } = await client.listTools();
    for (const t of tools.slice(0, 3)) {
      const p = t.inputSchema.properties;
      assert.equal(p.group.type, 'boolean');
      assert.deepEqual(p.min_severity.enum, ['error', 'warning', 'info']);
      assert.equal(p.categories.type, 'array');
      assert.equal(p.budget_tokens.type, 'integer');
      assert.equal(p.offset.type, 'integer');
      assert.match(t.description, /next_offset/);
    }
    assert.equal(tools[3].inputSchema.properties.group, undefined);
  });

  await check('a grouped audit pages through every finding within the budget', async () => {
    const budget = 1000;
    const plain = resultValue(await client.callTool({ name: 'audit_workbook',
      arguments: { file: large, group: false, budget_tokens: 0 } })).value;
    const whole = resultValue(
      await client.callTool({ name: 'audit_workbook', arguments: { file: large, group: true, budget_tokens: 0 } })).value;
    assert.equal(whole.truncated, undefined);
    // The scattered findings (every third row) stay single; the copied columns fold.
    assert.ok(whole.findings.length * 5 < plain.findings.length, 'grouping saved too little');
    assert.ok(whole.findings.some((f) => f.range === 'B1:B400' && f.count === 400));
    const seen = [];
    let offset = 0;
    let pages = 0;
    for (;;) {
      const { text, value } = resultValue(await client.callTool({
        name: 'audit_workbook', arguments: { file: large, group: true, budget_tokens: budget, offset } }));
      assert.ok(Math.ceil(Buffer.byteLength(text) / 4) <= budget, `page ${pages} is over the budget`);
      assert.deepEqual(value.summary, plain.summary);
      seen.push(...value.findings);
      pages++;
      if (!value.truncated) break;
      assert.ok(value.findings.length > 0);
      assert.equal(value.truncated.shown, value.findings.length);
      assert.equal(value.truncated.next_offset, offset + value.findings.length);
      assert.equal(value.truncated.omitted, whole.findings.length - value.truncated.next_offset);
      offset = value.truncated.next_offset;
    }
    assert.ok(pages >= 3, `only ${pages} page(s)`);
    assert.deepEqual(seen, whole.findings);
  });

  await check('filters select findings, the summary still counts all', async () => {
    const { value } = resultValue(await client.callTool({
      name: 'audit_workbook',
      arguments: { file: large, group: true, min_severity: 'error', categories: ['cached_error'] } }));
    assert.ok(value.findings.length > 0);
    assert.ok(value.findings.every((f) => f.severity === 'error' && f.category === 'cached_error'));
    assert.ok(value.summary.warnings > 0);
  });

  await check('wrong argument types fail like other bad arguments', async () => {
    const bad = [
      [{ group: 'yes' }, "error: audit_workbook: argument 'group' must be true or false"],
      [{ min_severity: 'fatal' }, `error: audit_workbook: argument 'min_severity' must be "error", "warning" or "info"`],
      [{ categories: 'broken_ref' }, "error: audit_workbook: argument 'categories' must be an array of strings"],
      [{ budget_tokens: -1 }, "error: audit_workbook: argument 'budget_tokens' must be a non-negative integer"],
      [{ offset: 1.5 }, "error: audit_workbook: argument 'offset' must be a non-negative integer"],
      [{ categories: ['broken_refs'] }, /^error: audit_workbook: unknown category 'broken_refs'; the categories are assertion, broken_ref, /],
    ];
    for (const [args, message] of bad) {
      const text = failureText(await client.callTool({ name: 'audit_workbook', arguments: { file: large, ...args } }));
      if (message instanceof RegExp) assert.match(text, message);
      else assert.equal(text, message);
    }
  });

  await check('the server still serves after failures', () => client.ping());

  // Large generated workbooks: every tool called with no optional argument
  // gives a result a client accepts, and its pages put together are the whole.
  // CELLVET_E2E_ROWS=25000 makes them as large as an agent's worst case (over
  // 100,000 findings); the default keeps a sanitizer build's run short.
  // CELLVET_E2E_PAGES=0 checks the first pages only.
  const rows = process.env.CELLVET_E2E_ROWS ?? '3000';
  const slow = { timeout: 1200000 };
  execFileSync('python3', [join(dirname(fileURLToPath(import.meta.url)), 'make_large_books.py'), scratch, rows]);
  const older = join(scratch, 'old.xlsx');
  const newer = join(scratch, 'new.xlsx');
  const calls = [
    ['audit_workbook', { file: older }, 'findings'],
    ['recalc_workbook', { file: older }, 'cells'],
    ['diff_workbooks', { file_a: older, file_b: newer }, 'cell_changes'],
    ['list_sheets', { file: older }, 'sheets'],
    ['describe_workbook', { file: older }, 'sheets'],
    ['read_range', { file: older }, 'cells'],
  ];
  for (const [name, args, list] of calls) {
    await check(`${name} with no optional argument fits 25,000 tokens and pages to the whole list`, async () => {
      const first = await client.callTool({ name, arguments: args }, undefined, slow);
      assert.ok(resultTokens(first) <= 25000, `${name}: ${resultTokens(first)} tokens`);
      const firstValue = resultValue(first).value;
      if (!firstValue.truncated || process.env.CELLVET_E2E_PAGES === '0') return;
      const whole = resultValue(
        await client.callTool({ name, arguments: { ...args, budget_tokens: 0 } }, undefined, slow)).value;
      const seen = [...firstValue[list]];
      let value = firstValue;
      while (value.truncated) {
        const page = await client.callTool(
          { name, arguments: { ...args, offset: value.truncated.next_offset } }, undefined, slow);
        assert.ok(resultTokens(page) <= 25000, `${name}: a page of ${resultTokens(page)} tokens`);
        value = resultValue(page).value;
        assert.ok(value[list].length > 0, `${name}: a page made no progress`);
        seen.push(...value[list]);
      }
      assert.deepEqual(seen, whole[list]);
    });
  }
} finally {
  await client.close();
  rmSync(scratch, { recursive: true, force: true });
}
assert.equal(serverStderr, '', 'the server wrote to stderr');
assert.deepEqual(clientErrors, []);
console.log(`${checks} passed, 0 failed`);
