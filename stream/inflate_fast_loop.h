// libdaxo - the body of the inflater's fast symbol loops, included by
// stream/inflate_fast.cpp once for every instruction set it builds them for,
// with DAXO_FAST_LOOP_NAME naming the function, DAXO_FAST_LOOP_TARGET its
// target attribute (empty: the portable build), DAXO_FAST_LOOP_LOW_BITS(x,
// n) the low (n & 255) bits of x, for n's low byte at most 63 (one bzhi
// where BMI2 is there), and DAXO_FAST_LOOP_DIST_INDEX(widest, rest, buf, e,
// dmask) the distance table's root index after a folded length entry e:
// rest & dmask, where rest is buf past e's bits (with BMI1 and the widest
// roots, one bit-field extraction from buf by e itself). The design notes
// and the budgets are at the top of stream/inflate_fast.cpp.
//
// No include guard: each inclusion defines another function.

// The main loop. Its state is what it takes and hands back, in locals the
// compiler can keep in registers: pointers rather than base and index, and
// `left`, whose low byte alone is the count of bits in the buffer: an entry
// is subtracted whole, since the low byte of every entry taken here is the
// bits it consumes and the borrow never reaches below bit 8. Runs while a
// word can be loaded at `next` (up to `last_word`) and a longest match with
// its overshoot fits after `op` (up to `op_last`); entered with both true.
template <bool kWidest>
DAXO_FAST_LOOP_TARGET __attribute__((always_inline)) inline MainLoopState DAXO_FAST_MAIN_LOOP_NAME(
    const uint32_t* lt, const uint32_t* dt, unsigned lroot_bits, unsigned droot_bits, unsigned char* const out,
    unsigned char* const op_last, const unsigned char* const last_word, MainLoopState s) {
  const unsigned lroot = kWidest ? kLitLenRootBits : lroot_bits;
  const unsigned droot = kWidest ? kDistanceRootBits : droot_bits;
  const uint32_t lmask = (1u << lroot) - 1;
  const uint32_t dmask = (1u << droot) - 1;
  const unsigned char* next = s.next;
  unsigned char* op = s.op;
  uint64_t buf = s.buf;
  uint32_t left = s.left;
  // A word refill needs fewer than 64 bits in the buffer, and leaves at
  // least 56.
  auto refill = [&] {
    buf |= load_le64(next) << (left & 63);
    next += 7 - ((left >> 3) & 7);
    left |= 56;
  };
  // A literal entry's one or two bytes. Two are stored either way; the
  // second is overwritten later when the entry holds one.
  auto take_literals = [&](uint32_t e) {
    store_le16(op, static_cast<uint16_t>(e >> 16));
    op += 1 + ((e >> 13) & 1);
    buf >>= (e & 63);
    left -= e;
  };
  refill();
  uint32_t e = lt[buf & lmask];
  for (;;) {
    if (e & kLink) e = lt[(e >> 16) + DAXO_FAST_LOOP_LOW_BITS(buf >> lroot, (e >> 4) & 15)];
    if (__builtin_expect((e & kLiteral) != 0, 0)) {
      take_literals(e);
      e = lookup(lt, buf, lroot);
      if (e & kLiteral) {
        take_literals(e);
        e = lt[buf & lmask];
      }
      if (next > last_word || op > op_last) break;
      refill();
      continue;
    }
    if (!(e & kBase)) {
      if (e & kEndOfBlock) {
        buf >>= (e & 63);
        left -= e;
        s.step = Step::kEndOfBlock;
      } else {
        s.step = Step::kHandOver;
      }
      break;
    }
    uint32_t used = e;  // the low byte counts, as for `left`
    uint32_t length = e >> 16;
    uint64_t rest, didx;
    if (!(e & 0xF0)) {
      rest = buf >> (e & 63);
      didx = DAXO_FAST_LOOP_DIST_INDEX(kWidest, rest, buf, e, dmask);
    } else {
      // Extra bits the root could not fold in.
      const unsigned code_bits = e & 15;
      const unsigned extra = (e >> 4) & 15;
      length += static_cast<uint32_t>(DAXO_FAST_LOOP_LOW_BITS(buf >> code_bits, extra));
      used = code_bits + extra;
      rest = buf >> used;
      didx = rest & dmask;
    }
    uint32_t d = dt[didx];
    if (d & kLink) d = dt[(d >> 16) + DAXO_FAST_LOOP_LOW_BITS(rest >> droot, (d >> 4) & 15)];
    if (!(d & kBase)) {
      s.step = Step::kHandOver;
      break;
    }
    // The entry's low 8 bits are its whole count, bits 5-7 clear.
    const uint32_t distance =
        (d >> 16) + static_cast<uint32_t>(DAXO_FAST_LOOP_LOW_BITS(rest, d) >> ((d >> 12) & 15));
    if (distance > static_cast<size_t>(op - out)) {
      s.step = Step::kHandOver;
      break;
    }
    // From `rest`, which is already shifted, so the next lookup waits on
    // one shift after the distance entry rather than an add and a shift.
    buf = rest >> (d & 63);
    left -= used;
    left -= d;
    e = lt[buf & lmask];
    unsigned char* const dst = op;
    op += length;
    if (next > last_word) {
      fast_copy(dst, distance, length);
      break;
    }
    refill();
    fast_copy(dst, distance, length);
    if (op > op_last) break;
  }
  s.next = next;
  s.op = op;
  s.buf = buf;
  s.left = left & 0xFF;
  return s;
}

// kWidest: both tables have the widest roots, as every long block's have,
// and the compiler knows their masks. Aligned, so that where the loops fall
// within the processor's fetch blocks does not move with the code around.
template <bool kWidest>
DAXO_FAST_LOOP_TARGET __attribute__((aligned(64))) FastExit DAXO_FAST_LOOP_NAME(Inflater& z, const Code& litlen,
                                                                                const Code& dist) {
  const uint32_t* lt = litlen.fast;
  const uint32_t* dt = dist.fast;
  const unsigned lroot = kWidest ? kLitLenRootBits : litlen.root_bits;
  const unsigned droot = kWidest ? kDistanceRootBits : dist.root_bits;
  if (!lt || !dt || !z.fast) return FastExit::kHandOver;
  // Past the end of the input only the reference path knows the answer.
  if (z.bp >= z.bit_length) return FastExit::kHandOver;
  unsigned char* out = z.out->bytes;
  uint32_t pos = z.out->length;
  // Never past the call's output limit, even where the buffer has room.
  const uint32_t cap = z.out->capacity < z.max_output ? z.out->capacity : z.max_output;
  if (!out || pos >= cap) return FastExit::kHandOver;
  // At or below out_limit a whole symbol with its overshoot fits.
  const bool roomy = cap >= kOutputMargin;
  const uint32_t out_limit = roomy ? cap - kOutputMargin : 0;

  const unsigned char* const in = z.in;
  const size_t size = z.size;
  size_t ip = static_cast<size_t>(z.bp >> 3);
  uint64_t buf = 0;
  unsigned count = 0;
  // The buffer only ever holds real input bits; above `count` it holds either
  // zeros or the very bits that a later refill adds again.
  auto refill_bytes = [&] {
    while (count <= 56 && ip < size) {
      buf |= uint64_t(in[ip++]) << count;
      count += 8;
    }
  };
  // A word refill needs count below 64, and leaves at least 56 bits.
  auto refill_word = [&] {
    buf |= load_le64(in + ip) << count;
    ip += (63 - count) >> 3;
    count |= 56;
  };
  auto consume = [&](unsigned bits) {
    buf >>= bits;
    count -= bits;
  };
  if (ip + 8 <= size) {
    refill_word();
  } else {
    refill_bytes();
  }
  consume(static_cast<unsigned>(z.bp & 7));
  Step r = Step::kNext;

  if (roomy && ip + 8 <= size && pos <= out_limit) {
    MainLoopState s{in + ip, out + pos, buf, count, Step::kNext};
    s = DAXO_FAST_MAIN_LOOP_NAME<kWidest>(lt, dt, lroot, droot, out, out + out_limit, in + size - 8, s);
    ip = static_cast<size_t>(s.next - in);
    pos = static_cast<uint32_t>(s.op - out);
    buf = s.buf;
    count = s.left;
    r = s.step;
  }

  // The careful loop: one symbol a round, taken only when every bit it
  // needs is real input (bits above `count` read as zero, so an entry whose
  // bits all lie below `count` is exactly what the tree walk finds) and its
  // bytes fit the room left; a match is copied with word steps only while
  // their overshoot fits too. The last 8 bytes of the input come in a byte
  // at a time.
  while (r == Step::kNext) {
    if (ip + 8 <= size) {
      refill_word();
    } else {
      refill_bytes();
    }
    const uint32_t e = lookup(lt, buf, lroot);
    const unsigned bits = e & 15;
    if (e & kLiteral) {
      const uint32_t n = 1 + ((e >> 13) & 1);
      if (bits > count || n > cap - pos) break;
      out[pos] = static_cast<unsigned char>(e >> 16);
      if (n == 2) out[pos + 1] = static_cast<unsigned char>(e >> 24);
      pos += n;
      consume(bits);
      continue;
    }
    if (e & kBase) {
      unsigned used = bits;
      const uint32_t length = length_with_extra(e, buf, &used);
      if (used > count) break;
      const uint64_t rest = buf >> used;
      const uint32_t d = lookup(dt, rest, droot);
      if (!(d & kBase)) break;
      const unsigned dbits = d & 31, dcode_bits = (d >> 12) & 15;
      if (used + dbits > count) break;
      const uint32_t distance =
          (d >> 16) + static_cast<uint32_t>((rest & ((uint64_t(1) << dbits) - 1)) >> dcode_bits);
      if (distance > pos || length > cap - pos) break;
      consume(used + dbits);
      if (roomy && pos <= out_limit) {
        fast_copy(out + pos, distance, length);
      } else {
        copy_match(out, pos, distance, length);
      }
      pos += length;
      continue;
    }
    if ((e & kEndOfBlock) && bits <= count) {
      consume(bits);
      r = Step::kEndOfBlock;
    }
    break;
  }
  z.bp = uint64_t(ip) * 8 - count;
  z.out->length = pos;
  return r == Step::kEndOfBlock ? FastExit::kEndOfBlock : FastExit::kHandOver;
}
