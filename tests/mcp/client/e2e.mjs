// Drives `cellvet mcp` with the official MCP TypeScript SDK, as an agent would:
// handshake, tool list, every tool on a real workbook, and the failure results.
// Usage: node e2e.mjs CELLVET_BINARY WORKBOOK LARGE_WORKBOOK
// Exits 77 (skipped) when the SDK is not installed beside this script.
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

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

// The JSON value a successful call returns in its one text item.
function resultValue(result) {
  assert.equal(result.isError, undefined, `unexpected failure: ${result.content?.[0]?.text}`);
  assert.equal(result.content.length, 1);
  assert.equal(result.content[0].type, 'text');
  const text = result.content[0].text;
  assert.ok(!text.includes('\n'), 'result text has a newline');
  const value = JSON.parse(text);
  assertSortedKeys(value);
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
const clientErrors = [];
client.onerror = (error) => clientErrors.push(error);

try {
  await check('handshake: the SDK accepts protocol 2024-11-05', async () => {
    await client.connect(transport);
    const asked = sent.find((m) => m.method === 'initialize').params.protocolVersion;
    assert.notEqual(asked, '2024-11-05', 'the SDK was expected to ask for a newer version first');
    assert.deepEqual(client.getServerVersion(), { name: 'cellvet', version: '0.1.0' });
    assert.deepEqual(client.getServerCapabilities(), { tools: {} });
  });

  await check('ping', () => client.ping());

  await check('tools/list gives the four tools in order', async () => {
    const { tools } = await client.listTools();
    assert.deepEqual(tools.map((t) => t.name), ['audit_workbook', 'diff_workbooks', 'recalc_workbook', 'list_sheets']);
    for (const t of tools) {
      assert.equal(t.inputSchema.type, 'object');
      assert.ok(t.description.length > 0);
    }
    assert.deepEqual(tools[1].inputSchema.required, ['file_a', 'file_b']);
    assert.deepEqual(tools[3].inputSchema.required, ['file']);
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

  await check('recalc_workbook on a real workbook', async () => {
    const { text, value } = resultValue(await client.callTool({ name: 'recalc_workbook', arguments: { file: workbook } }));
    assert.equal(value.file, workbook);
    assert.ok(text.includes('"tolerance":1e-9'), 'tolerance is not written 1e-9');
    assert.ok(Array.isArray(value.cells) && value.cells.length > 0);
    assert.equal(value.summary.formulas, value.cells.length);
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
    const budget = 1500;
    const plain = resultValue(await client.callTool({ name: 'audit_workbook', arguments: { file: large } })).value;
    const whole = resultValue(
      await client.callTool({ name: 'audit_workbook', arguments: { file: large, group: true } })).value;
    assert.equal(whole.truncated, undefined);
    assert.ok(whole.findings.length * 10 < plain.findings.length, 'grouping saved too little');
    assert.ok(whole.findings.some((f) => f.range === 'B1:B400' && f.count === 400));
    const seen = [];
    let offset = 0;
    let pages = 0;
    for (;;) {
      const { text, value } = resultValue(await client.callTool({
        name: 'audit_workbook', arguments: { file: large, group: true, budget_tokens: budget, offset } }));
      assert.ok(Math.ceil([...text].length / 4) <= budget, `page ${pages} is over the budget`);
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
    ];
    for (const [args, message] of bad)
      assert.equal(failureText(await client.callTool({ name: 'audit_workbook', arguments: { file: large, ...args } })), message);
  });

  await check('the server still serves after failures', () => client.ping());
} finally {
  await client.close();
  rmSync(scratch, { recursive: true, force: true });
}
assert.equal(serverStderr, '', 'the server wrote to stderr');
assert.deepEqual(clientErrors, []);
console.log(`${checks} passed, 0 failed`);
