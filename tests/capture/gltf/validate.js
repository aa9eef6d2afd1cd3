// Prints one JSON line per file: the validator's error and warning counts and its messages.
const path = process.env.QUILMAR_GLTF_VALIDATOR;
const validator = require(path);
const fs = require('fs');
(async () => {
  for (const file of process.argv.slice(2)) {
    const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {maxIssues: 20});
    const i = report.issues;
    console.log(JSON.stringify({file, errors: i.numErrors, warnings: i.numWarnings,
                                messages: i.messages.filter(m => m.severity <= 1)}));
  }
})().catch(e => { console.error(String(e)); process.exit(1); });
