/* Writes engine/src/maths_tables.h: the constants of the engine's own sine, cosine and arc tangent,
 * each taken from MPFR at 2,000 bits and rounded once (to nearest) into the form the code reads.
 * Build and run: cc make_tables.c -lmpfr -lgmp -o make_tables && ./make_tables > ../../engine/src/maths_tables.h
 * MPFR is used here and in the tests only, never by the program. */
#include <inttypes.h>
#include <mpfr.h>
#include <stdio.h>

#define PREC 2000

/* v as a double-double: hi = RN(v), lo = RN(v - hi). */
static void Pair(const char* name, mpfr_t v) {
  mpfr_t r;
  mpfr_init2(r, PREC);
  double hi = mpfr_get_d(v, MPFR_RNDN);
  mpfr_sub_d(r, v, hi, MPFR_RNDN);
  double lo = mpfr_get_d(r, MPFR_RNDN);
  printf("inline constexpr DoubleDouble %s{%a, %a};\n", name, hi, lo);
  mpfr_clear(r);
}

/* The 32-bit words of the fraction of v (0 <= v < 2^32 for the first word, the integer part). */
static void Words(const char* name, mpfr_t v, int count, int withInteger) {
  mpfr_t r, w;
  mpfr_inits2(PREC, r, w, (mpfr_ptr)0);
  mpfr_set(r, v, MPFR_RNDN);
  printf("inline constexpr uint32_t %s[%d] = {", name, count);
  for (int k = 0; k < count; ++k) {
    if (k > 0 || !withInteger) mpfr_mul_2ui(r, r, 32, MPFR_RNDN);
    mpfr_floor(w, r);
    unsigned long word = mpfr_get_ui(w, MPFR_RNDN);
    mpfr_sub(r, r, w, MPFR_RNDN);
    printf("%s0x%08lx", k % 6 == 0 ? "\n    " : " ", word);
    if (k + 1 < count) printf(",");
  }
  printf("};\n");
  mpfr_clears(r, w, (mpfr_ptr)0);
}

/* v split into parts of `bits` significant bits each, the last part rounded to 53. */
static void Split(const char* name, mpfr_t v, int parts, int bits) {
  mpfr_t r, p;
  mpfr_inits2(PREC, r, p, (mpfr_ptr)0);
  mpfr_set(r, v, MPFR_RNDN);
  printf("inline constexpr double %s[%d] = {", name, parts);
  for (int k = 0; k < parts; ++k) {
    mpfr_prec_round(p, PREC, MPFR_RNDN);
    mpfr_set_prec(p, k + 1 < parts ? bits : 53);
    mpfr_set(p, r, k + 1 < parts ? MPFR_RNDZ : MPFR_RNDN);
    printf("%s%a", k ? ", " : "", mpfr_get_d(p, MPFR_RNDN));
    mpfr_sub(r, r, p, MPFR_RNDN);
  }
  printf("};\n");
  mpfr_clears(r, p, (mpfr_ptr)0);
}

/* f(j/denominator) for j = 0 ... count - 1, as double-doubles. */
static void Table(const char* what, const char* name, int denominator, int count,
                  int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t)) {
  mpfr_t v, t;
  mpfr_inits2(PREC, v, t, (mpfr_ptr)0);
  printf("// %s.\ninline constexpr DoubleDouble %s[%d] = {\n", what, name, count);
  for (int j = 0; j < count; ++j) {
    mpfr_set_ui(v, j, MPFR_RNDN);
    mpfr_div_ui(v, v, denominator, MPFR_RNDN);
    f(v, v, MPFR_RNDN);
    double hi = mpfr_get_d(v, MPFR_RNDN);
    mpfr_sub_d(t, v, hi, MPFR_RNDN);
    printf("    {%a, %a},\n", hi, mpfr_get_d(t, MPFR_RNDN));
  }
  printf("};\n");
  mpfr_clears(v, t, (mpfr_ptr)0);
}

int main(void) {
  mpfr_t pi, v, t;
  mpfr_inits2(PREC, pi, v, t, (mpfr_ptr)0);
  mpfr_const_pi(pi, MPFR_RNDN);
  printf("#pragma once\n// Made by tests/maths/make_tables.c from MPFR at %d bits (see there); do not edit.\n\n", PREC);
  printf("#include <cstdint>\n\n#include \"maths_double_double.h\"\n\nnamespace veltrane::maths {\n\n");
  mpfr_div_ui(v, pi, 2, MPFR_RNDN);
  printf("// pi/2 in parts: the first three of 33 bits (k times each is exact for |k| < 2^20), the last to 53.\n");
  Split("kHalfPiParts", v, 4, 33);
  printf("// pi/2 and 2/pi.\n");
  Pair("kHalfPi", v);
  printf("// pi/2 as a fixed-point number: the integer part, then 32-bit words of the fraction.\n");
  Words("kHalfPiWords", v, 16, 1);
  mpfr_ui_div(v, 2, pi, MPFR_RNDN);
  printf("inline constexpr double kTwoOverPi = %a;\n", mpfr_get_d(v, MPFR_RNDN));
  printf("// The fraction of 2/pi in 32-bit words, for reducing the largest arguments.\n");
  Words("kTwoOverPiWords", v, 64, 0);
  printf("// Taylor coefficients 1/n! that need more than a double.\n");
  const int facts[] = {3, 5, 7, 9, 11, 2, 4, 6, 8, 10};
  const char* names[] = {"kInv3Factorial", "kInv5Factorial", "kInv7Factorial", "kInv9Factorial", "kInv11Factorial",
                         "kInv2Factorial", "kInv4Factorial", "kInv6Factorial", "kInv8Factorial", "kInv10Factorial"};
  for (int k = 0; k < 10; ++k) {
    mpfr_fac_ui(t, facts[k], MPFR_RNDN);
    mpfr_ui_div(v, 1, t, MPFR_RNDN);
    Pair(names[k], v);
  }
  mpfr_set_ui(v, 1, MPFR_RNDN);
  mpfr_div_ui(v, v, 3, MPFR_RNDN);
  Pair("kOneThird", v);
  Table("atan(j/64) for j = 0 ... 64", "kAtanOfSixtyFourths", 64, 65, mpfr_atan);
  Table("sin(j/128) for j = 0 ... 103", "kSinOf128ths", 128, 104, mpfr_sin);
  Table("cos(j/128) for j = 0 ... 103", "kCosOf128ths", 128, 104, mpfr_cos);
  printf("\n}  // namespace veltrane::maths\n");
  mpfr_clears(pi, v, t, (mpfr_ptr)0);
  return 0;
}
