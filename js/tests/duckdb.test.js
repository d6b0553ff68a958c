// The package as a scalar function of DuckDB (@duckdb/node-api, a dependency of this suite only): a column
// of a million made numbers, some spoilt, checked in SQL, counted as velunor-cli counts them.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { loaded, run_cli, js_modules } = require('./support');

const { DuckDBInstance, DuckDBScalarFunction, BOOLEAN, VARCHAR } = require(path.join(js_modules, '@duckdb', 'node-api'));

const as_of = '2024-06-30';

// velunor_valid(number) and velunor_reasons(number): one checkMany per chunk of rows, as in the README.
function register(connection, velunor) {
  const by_chunk = (input, output, answer) => {
    const column = input.getColumnVector(0);
    const numbers = [];
    for (let i = 0; i < input.rowCount; ++i) numbers.push(column.getItem(i) ?? '');
    const verdicts = velunor.checkMany(numbers, { asOf: as_of });
    for (let i = 0; i < input.rowCount; ++i) output.setItem(i, answer(verdicts[i]));
    output.flush();
  };
  connection.registerScalarFunction(DuckDBScalarFunction.create({
    name: 'velunor_valid', returnType: BOOLEAN, parameterTypes: [VARCHAR],
    mainFunction: (info, input, output) => by_chunk(input, output, bits => bits === 0),
  }));
  connection.registerScalarFunction(DuckDBScalarFunction.create({
    name: 'velunor_reasons', returnType: VARCHAR, parameterTypes: [VARCHAR],
    mainFunction: (info, input, output) => by_chunk(input, output, bits => velunor.reasonCodes(bits).join(';')),
  }));
}

test('a column of a million numbers checked in SQL counts as velunor-cli counts it', async () => {
  const velunor = await loaded();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velunor-duckdb-'));
  try {
    // Every 7th number with the wrong check character, every 13th with 31 February, every 1000th cut short.
    const made = run_cli(['make', '--count', '1000000', '--seed', '2024', '--as-of', as_of]).trimEnd().split('\n');
    const numbers = made.map((n, i) => {
      if (i % 1000 === 0) return n.slice(0, 16);
      if (i % 13 === 0) return n.slice(0, 10) + '0231' + n.slice(14);
      if (i % 7 === 0) return n.slice(0, 17) + (n[17] === '1' ? '2' : '1');
      return n;
    });
    const file = path.join(dir, 'numbers.txt');
    fs.writeFileSync(file, numbers.join('\n') + '\n');
    const summary = Object.fromEntries(run_cli(['check', '--summary', '--as-of', as_of], numbers.join('\n') + '\n')
                                         .trim().split('\n').map(line => line.split(' ')).map(([k, n]) => [k, Number(n)]));
    // The numbers left whole, and only they, are valid.
    assert.equal(summary.valid, made.filter((n, i) => i % 1000 && i % 13 && i % 7).length);

    const instance = await DuckDBInstance.create(':memory:');
    const connection = await instance.connect();
    register(connection, velunor);
    await connection.run(`CREATE TABLE people AS SELECT number FROM read_csv('${file}', header = false,
                          columns = {'number': 'VARCHAR'})`);
    const valid = (await connection.runAndReadAll('SELECT count(*) FROM people WHERE velunor_valid(number)'))
                    .getRows()[0][0];
    assert.equal(Number(valid), summary.valid);
    const by_reason = (await connection.runAndReadAll(
      "SELECT velunor_reasons(number) AS reasons, count(*) FROM people WHERE NOT velunor_valid(number) GROUP BY 1"))
      .getRows();
    const counts = {};
    for (const [reasons, n] of by_reason)
      for (const reason of reasons.split(';')) counts[reason] = (counts[reason] ?? 0) + Number(n);
    for (const reason of Object.keys(velunor.reasons)) assert.equal(counts[reason] ?? 0, summary[reason], reason);
    connection.closeSync();
    instance.closeSync();
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
